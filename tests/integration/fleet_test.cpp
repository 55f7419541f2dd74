// Two receivers that publish to one MQTT broker, and quellbeam-senders
// following both: two simulators with fleets of their own, a monitor on
// each through quellbeam-decode and mosquitto_pub to a topic of its own, and
// mosquitto_sub with a wildcard into quellbeam-senders -json; and the same
// natively, with quellbeam-decode -mqtt and quellbeam-senders -subscribe.
// Every sender of both fleets must be there once, with all of its packets.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdint.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "mqtt.h"

// A receiver: its name in the topic, its simulator's fleet, the packets of
// each of its three bursts, and its seed.
struct RECEIVER_T {
    std::string name;
    int senders;
    unsigned first_rid;
    int packets;
    int seed;
};

static const RECEIVER_T RECEIVERS[] = {{"a", 4, 0x81A00001, 40, 21}, {"b", 6, 0x81B00001, 25, 22}};

static long long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since)
        .count();
}

// Waits up to timeout_ms until done says so.
static bool wait_for(const std::function<bool()> &done, int timeout_ms) {
    auto begin = std::chrono::steady_clock::now();
    while (!done()) {
        if (elapsed_ms(begin) >= timeout_ms) return false;
        usleep(10 * 1000);
    }
    return true;
}

// The lines of text that start with head.
static std::vector<std::string> lines_with(const std::string &text, const std::string &head) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, head.size(), head) == 0) found.push_back(line);
    return found;
}

class Fleet : public ::testing::Test {
  protected:
    std::string dir, path;
    BROKER_T broker;
    RUN_T follower, counter, sims[2], publishers[2];

    void SetUp() override {
        dir = scratch_dir();
        path = directory_of(QUELLBEAM_BINARY) + ":" + getenv("PATH");
    }
    void TearDown() override {
        for (RUN_T *run : {&publishers[0], &publishers[1], &sims[0], &sims[1], &follower, &counter})
            stop(*run);
        stop(broker.run);
        (void)!system(("rm -rf '" + dir + "'").c_str());
    }

    RUN_T shell(const std::string &command) {
        return start_program("/bin/sh", {"-c", command}, dir,
                             {"PATH=" + path, "TZ=UTC", "DISPLAY", "WAYLAND_DISPLAY"});
    }

    std::string broker_address() {
        return "-h 127.0.0.1 -p " + std::to_string(broker.port);
    }

    // What the subscriber has passed on so far, as tee keeps it.
    std::string subscribed() {
        return read_file(dir + "/subscribed");
    }

    // Waits up to timeout_ms until the subscriber has passed on count lines
    // that begin with head.
    bool wait_subscribed(const std::string &head, size_t count, int timeout_ms) {
        return wait_for([&] { return lines_with(subscribed(), head).size() >= count; }, timeout_ms);
    }

    // Each receiver's simulator and the shell pipeline that publishes what
    // its monitor prints, publishing(link, name), run to their ends: each
    // pipeline ends with its receiver, after the last of its messages. The
    // packets that each simulator sent in sent, all of them in all.
    void run_receivers(const std::function<std::string(const std::string &link,
                                                       const std::string &name)> &publishing,
                       long long sent[2], long long &all) {
        for (int r = 0; r < 2; r++) {
            const RECEIVER_T &receiver = RECEIVERS[r];
            std::string link = dir + "/receiver-" + receiver.name;
            sims[r] = start_tied(
                {QUELLBEAM_SIM_BINARY, "-link", link, "-senders", std::to_string(receiver.senders),
                 "-rid", hex(receiver.first_rid, 8), "-packets", std::to_string(receiver.packets),
                 "-gap", "5", "-pause", "100", "-bursts", "3", "-faults", "20", "-seed",
                 std::to_string(receiver.seed)},
                dir);
            ASSERT_TRUE(read_until(sims[r], "waiting for a reader\n")) << sims[r].output;
            publishers[r] = shell(publishing(link, receiver.name));
        }
        all = 0;
        for (int r = 0; r < 2; r++) {
            ASSERT_TRUE(wait_exit(sims[r], 20000)) << sims[r].output;
            sent[r] = sent_of(sims[r]).packets;
            ASSERT_GT(sent[r], 0) << sims[r].output;
            all += sent[r];
            ASSERT_TRUE(wait_exit(publishers[r], 10000)) << "the pipeline did not end";
            EXPECT_EQ(exit_status_of(publishers[r]), 0) << publishers[r].errors;
        }
    }
};

TEST_F(Fleet, EverySenderOfTwoReceiversOnce) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    // The subscriber's pid goes to a file, so that the test can end it, and
    // with it the input of quellbeam-senders, once every message is in.
    follower = shell("{ mosquitto_sub " + broker_address() +
                     " -t 'quellbeam/+/packet' & echo $! >subscriber.pid; wait $!; }"
                     " | tee subscribed | quellbeam-senders -json");
    ASSERT_TRUE(probe(broker, "quellbeam/probe/packet", [this](int timeout_ms) {
        return wait_subscribed(PROBE, 1, timeout_ms);
    })) << "the subscriber got no probe";

    auto begin = std::chrono::steady_clock::now();
    long long sent[2], all = 0;
    ASSERT_NO_FATAL_FAILURE(run_receivers(
        [this](const std::string &link, const std::string &name) {
            return "quellbeam " + link + " | quellbeam-decode | mosquitto_pub " + broker_address() +
                   " -t quellbeam/" + name + "/packet -l";
        },
        sent, all));
    ASSERT_TRUE(wait_subscribed("{", (size_t)all, 10000))
        << lines_with(subscribed(), "{").size() << " of " << all << " messages";
    long long published_ms = elapsed_ms(begin);
    std::string pid_file = dir + "/subscriber.pid";
    ASSERT_TRUE(
        wait_for([&] { return read_file(pid_file).find('\n') != std::string::npos; }, 5000));
    pid_t subscriber = (pid_t)std::stol(read_file(pid_file));
    ASSERT_EQ(kill(subscriber, SIGTERM), 0);
    ASSERT_TRUE(wait_exit(follower, 10000));
    EXPECT_EQ(exit_status_of(follower), 0) << follower.errors;

    // The packets of each sender, as the broker delivered them.
    std::map<std::string, long long> delivered;
    for (const std::string &message : lines_with(subscribed(), "{"))
        delivered[json_text(message, "RID")]++;
    std::map<std::string, long long> counted;
    for (const std::string &object : lines_with(follower.output, "{\"RID\":")) {
        std::string rid = json_text(object, "RID");
        EXPECT_EQ(counted.count(rid), 0u) << "twice: " << rid;
        counted[rid] = std::stoll(json_text(object, "packets"));
    }
    // Every sender of both fleets with what the broker delivered of it, and
    // each fleet with all that its simulator sent.
    std::map<std::string, long long> expected;
    for (int r = 0; r < 2; r++) {
        long long fleet = 0;
        for (int s = 0; s < RECEIVERS[r].senders; s++) {
            std::string rid = hex(RECEIVERS[r].first_rid + s, 8);
            expected[rid] = delivered.count(rid) ? delivered[rid] : 0;
            fleet += counted.count(rid) ? counted[rid] : 0;
        }
        EXPECT_EQ(fleet, sent[r]) << "receiver " << RECEIVERS[r].name;
    }
    EXPECT_EQ(counted, expected) << follower.output;
    EXPECT_EQ(delivered.size(), expected.size()) << "senders that no fleet has";
    std::vector<std::string> totals = lines_with(follower.output, "{\"lines\":");
    ASSERT_EQ(totals.size(), 1u) << follower.output;
    EXPECT_EQ(json_text(totals[0], "packets"), std::to_string(all));
    EXPECT_EQ(json_text(totals[0], "senders"), std::to_string(expected.size()));
    std::cout << "fleet: " << counted.size() << " senders (" << RECEIVERS[0].senders << " + "
              << RECEIVERS[1].senders << "), " << sent[0] << " + " << sent[1]
              << " packets sent and counted; simulators started to the last message in "
              << published_ms << " ms\n";
}

TEST_F(Fleet, EverySenderOfTwoReceiversOnceNatively) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    std::string url = "mqtt://127.0.0.1:" + std::to_string(broker.port);
    // What quellbeam-senders has taken shows in its alerts: the record of a
    // low sender published after the others comes to it after them.
    follower = start_program(
        QUELLBEAM_SENDERS_BINARY,
        {"-subscribe", url, "-json", "-shell", "echo ${EVENT} ${RID} >>alerts"}, dir, {"TZ=UTC"});
    counter = start_tied({"/usr/bin/mosquitto_sub", "-h", "127.0.0.1", "-p",
                          std::to_string(broker.port), "-t", "quellbeam/+/packet"},
                         dir);
    auto taken = [&](const std::string &rid) {
        return [&, rid](int timeout_ms) {
            return wait_for(
                [&] {
                    (void)read_lines(counter, SIZE_MAX, 20); // what came meanwhile
                    return read_file(dir + "/alerts").find("low " + rid) != std::string::npos &&
                           counter.output.find("\"RID\":\"" + rid + "\"") != std::string::npos;
                },
                timeout_ms);
        };
    };
    const unsigned FIRST_MARK = 0x81F00001, LAST_MARK = 0x81F00002;
    ASSERT_TRUE(publish_until(broker, "quellbeam/mark/packet", low_record(FIRST_MARK),
                              taken(hex(FIRST_MARK, 8))))
        << "quellbeam-senders or the counting subscriber took no record";

    // A Windows receiver beside a Linux one, quellbeam-decode.exe -mqtt
    // under Wine: tests/windows/wine_fleet_test.cpp.
    long long sent[2], all = 0;
    ASSERT_NO_FATAL_FAILURE(run_receivers(
        [&](const std::string &link, const std::string &name) {
            return "quellbeam " + link + " | quellbeam-decode -mqtt " + url + " -node " + name;
        },
        sent, all));
    ASSERT_TRUE(wait_for(
        [&] {
            (void)read_lines(counter, SIZE_MAX, 20); // what came meanwhile
            return lines_with(counter.output, "{").size() >= (size_t)all + 1;
        },
        10000))
        << lines_with(counter.output, "{").size() << " of " << all + 1 << " messages";
    ASSERT_TRUE(publish_until(broker, "quellbeam/mark/packet", low_record(LAST_MARK),
                              taken(hex(LAST_MARK, 8))))
        << "quellbeam-senders did not take the last record";
    ASSERT_EQ(kill(follower.pid, SIGTERM), 0);
    ASSERT_TRUE(wait_exit(follower, 10000));
    EXPECT_EQ(exit_status_of(follower), 128 + SIGTERM) << follower.errors;

    // Every sender of both fleets with what the broker delivered of it, and
    // each fleet with all that its simulator sent.
    std::map<std::string, long long> delivered, counted;
    for (const std::string &message : lines_with(counter.output, "{"))
        delivered[json_text(message, "RID")]++;
    for (const std::string &object : lines_with(follower.output, "{\"RID\":")) {
        std::string rid = json_text(object, "RID");
        EXPECT_EQ(counted.count(rid), 0u) << "twice: " << rid;
        counted[rid] = std::stoll(json_text(object, "packets"));
    }
    for (unsigned mark : {FIRST_MARK, LAST_MARK}) {
        EXPECT_EQ(counted[hex(mark, 8)], 1) << hex(mark, 8);
        counted.erase(hex(mark, 8));
        delivered.erase(hex(mark, 8));
    }
    for (int r = 0; r < 2; r++) {
        long long fleet = 0;
        for (int s = 0; s < RECEIVERS[r].senders; s++) {
            std::string rid = hex(RECEIVERS[r].first_rid + s, 8);
            fleet += counted.count(rid) ? counted[rid] : 0;
        }
        EXPECT_EQ(fleet, sent[r]) << "receiver " << RECEIVERS[r].name;
    }
    EXPECT_EQ(counted, delivered) << follower.output;
    EXPECT_EQ(counted.size(), (size_t)(RECEIVERS[0].senders + RECEIVERS[1].senders));
}
