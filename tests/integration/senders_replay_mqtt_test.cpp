// quellbeam-senders -mqtt on a live input that begins with a day of history,
// given over several ticks as a log followed from its start gives it: a
// subscriber sees nothing of the senders until the input has caught up with
// the clock, then each sender's state and, after it, its availability, once,
// with its true age; no sender offline and online again.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "mqtt.h"
#include "senders_history.h"
#include "senders_lines.h"

namespace {

const std::string NODE = "replaynode";
const std::string ROOT = "quellbeam/" + NODE + "/";

// What the subscriber saw of a sender, in order.
struct SEEN_T {
    std::vector<std::string> availability;
    std::vector<std::string> states;
    bool state_first = false; // a state came before its first availability
};

std::map<std::string, SEEN_T> seen_by_sender(const std::string &output) {
    std::map<std::string, SEEN_T> seen;
    for (const std::string &line : lines_of(output)) {
        size_t topic = line.find('\t') + 1, payload = line.find('\t', topic) + 1;
        if (line.compare(topic, ROOT.size(), ROOT) != 0) continue;
        std::string path = line.substr(topic + ROOT.size(), payload - 1 - topic - ROOT.size());
        if (path.rfind("bridge/", 0) == 0) continue;
        SEEN_T &sender = seen[path.substr(0, 8)];
        if (path.substr(9) == "availability") sender.availability.push_back(line.substr(payload));
        if (path.substr(9) != "state") continue;
        sender.states.push_back(line.substr(payload));
        if (sender.availability.empty()) sender.state_first = true;
    }
    return seen;
}

TEST(SendersReplayMqtt, EachSenderGoesOnceWithItsTrueAgeOnceCaughtUp) {
    std::string dir = scratch_dir();
    BROKER_T broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    RUN_T follower;
    ASSERT_TRUE(follow_all(broker, dir, follower)) << follower.errors;
    std::string state = dir + "/state"; // saved at a tick, which the writer waits for
    int64_t start = time(NULL);
    HISTORY_T history = day_of_history(start - 600);
    RUN_T senders = start_program(QUELLBEAM_SENDERS_BINARY,
                                  {"-mqtt", "mqtt://127.0.0.1:" + std::to_string(broker.port),
                                   "-node", NODE, "-state", state},
                                  dir, UTC, true);
    ASSERT_TRUE(put_slowly(senders, history, state)) << senders.errors;
    int64_t heard = time(NULL);
    std::string live = echo_of(heard, {WELL, 200, 0x78, 3000});
    ASSERT_EQ(write(senders.in, live.data(), live.size()), (ssize_t)live.size());
    EXPECT_TRUE(read_until(follower, "0\t" + ROOT + "81B00003/availability\toffline\n", 10000))
        << follower.output;
    close_input(senders);
    ASSERT_TRUE(wait_exit(senders, 20000));
    EXPECT_EQ(exit_status(senders), 0) << senders.errors;
    int64_t end = time(NULL);
    EXPECT_TRUE(read_until(follower, "0\t" + ROOT + "bridge/state\toffline\n", 10000));

    std::map<std::string, SEEN_T> seen = seen_by_sender(follower.output);
    EXPECT_EQ(seen.size(), 3 + JOINING.size()) << follower.output;
    for (uint32_t rid : {WELL, LOW, STOPPED, JOINING[0], JOINING[1], JOINING[2]}) {
        const SEEN_T &sender = seen[hex(rid, 8)];
        std::vector<std::string> once = {rid == STOPPED ? "offline" : "online"};
        EXPECT_EQ(sender.availability, once) << hex(rid, 8);
        ASSERT_FALSE(sender.states.empty()) << hex(rid, 8);
        EXPECT_TRUE(sender.state_first) << hex(rid, 8);
        int64_t last = rid == STOPPED ? history.stopped_last : rid == WELL ? heard : history.end;
        int64_t age = atoll(json_text(sender.states[0], "age_s").c_str());
        EXPECT_GE(age, heard - last) << sender.states[0];
        EXPECT_LE(age, end - last) << sender.states[0];
    }
    stop(senders);
    stop(follower);
    stop(broker.run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
