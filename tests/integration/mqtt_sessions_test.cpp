// The MQTT links of the programs against a real mosquitto where the broker
// or the programs misbehave: a run killed and started again, a TLS broker
// that is not there, Home Assistant saying "online" again and again.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"
#include "mqtt.h"
#include "senders_lines.h"

namespace {

const uint32_t FIRST = 0x81B10001;
const std::string NODE = "sessionnode";
const std::string BRIDGE = "quellbeam/" + NODE + "/bridge/state";
const std::string AVAILABILITY = "quellbeam/" + NODE + "/" + hex(FIRST, 8) + "/availability";

// A line of the subscriber's "%r\t%t\t%p": live (not retained), topic, payload.
std::string live(const std::string &topic, const std::string &payload) {
    return "0\t" + topic + "\t" + payload + "\n";
}

size_t count_of(const std::string &text, const std::string &needle, size_t from) {
    size_t count = 0;
    for (size_t at = text.find(needle, from); at != std::string::npos;
         at = text.find(needle, at + 1))
        count++;
    return count;
}

class MqttSessions : public ::testing::Test {
  protected:
    std::string dir = scratch_dir();
    BROKER_T broker;
    RUN_T senders, follower;

    void TearDown() override {
        stop(senders);
        stop(follower);
        stop(broker.run);
        (void)!system(("rm -rf '" + dir + "'").c_str());
    }

    std::vector<std::string> client_args() const {
        return {"-h", "127.0.0.1", "-p", std::to_string(broker.port)};
    }

    void start_senders() {
        senders = start_program(
            QUELLBEAM_SENDERS_BINARY,
            {"-mqtt", "mqtt://127.0.0.1:" + std::to_string(broker.port), "-node", NODE}, dir, UTC,
            true);
    }

    // A subscriber to every topic of the program, subscribed once this returns.
    void follow() {
        ASSERT_TRUE(follow_all(broker, dir, follower)) << follower.errors;
    }

    bool seen(const std::string &needle, size_t from, int timeout_ms) {
        return wait_until(
            [&] {
                (void)read_lines(follower, 1000000, 50);
                return follower.output.find(needle, from) != std::string::npos;
            },
            timeout_ms);
    }

    std::string retained(const std::string &topic) {
        std::vector<std::string> args = client_args();
        args.insert(args.end(), {"-t", topic, "--retained-only", "-C", "1", "-W", "2"});
        RUN_T run = start_program("/usr/bin/mosquitto_sub", args);
        wait_exit(run, 4000);
        return run.output;
    }

    void say_online(int times) {
        std::vector<std::string> args = client_args();
        args.insert(args.end(), {"-t", "homeassistant/status", "-m", "online"});
        for (int i = 0; i < times; i++) {
            RUN_T said = start_program("/usr/bin/mosquitto_pub", args);
            ASSERT_TRUE(wait_exit(said));
            usleep(100 * 1000); // ten in a second
        }
    }
};

// A run that hangs (or whose connection died without a word) and the run
// that takes its place: the new run takes over the old one's session, whose
// will mosquitto sends then, and is online again at once; the old run's end
// later sends nothing more.
TEST_F(MqttSessions, ARunAfterAHungOneIsOnlineOverTheOldWill) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    follow();
    start_senders();
    ASSERT_TRUE(seen(live(BRIDGE, "online"), 0, 10000)) << follower.output;
    RUN_T old = senders;
    senders = RUN_T();
    kill(old.pid, SIGSTOP);
    size_t mark = follower.output.size();
    start_senders();
    EXPECT_TRUE(seen(live(BRIDGE, "offline"), mark, 5000))
        << "no will at the takeover: " << follower.output;
    size_t will =
        std::min(follower.output.find(live(BRIDGE, "offline"), mark), follower.output.size());
    EXPECT_TRUE(seen(live(BRIDGE, "online"), will, 5000)) << follower.output;
    kill(old.pid, SIGKILL);
    stop(old);
    ASSERT_TRUE(probe(broker, "quellbeam/probe", [&](int timeout_ms) {
        return seen(live("quellbeam/probe", PROBE), will, timeout_ms);
    }));
    EXPECT_TRUE(wait_until([&] { return retained(BRIDGE) == "online\n"; }, 5000))
        << follower.output.substr(mark);
}

// Home Assistant's "online" brings everything again once, however often it
// comes within 10 s.
TEST_F(MqttSessions, HomeAssistantOnlineTenTimesIsAnsweredOnce) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    follow();
    start_senders();
    ASSERT_TRUE(senders.in >= 0);
    std::string packet = echo_of(time(nullptr), TEST_PACKET_T{FIRST, 1, 0x78, 3000});
    ASSERT_EQ(write(senders.in, packet.data(), packet.size()), (ssize_t)packet.size());
    ASSERT_TRUE(seen(live(AVAILABILITY, "online"), 0, 10000)) << follower.output;
    size_t mark = follower.output.size();
    say_online(1);
    ASSERT_TRUE(seen(live(AVAILABILITY, "online"), mark, 5000)) << follower.output;
    mark = follower.output.find(live(AVAILABILITY, "online"), mark) + 1;
    say_online(9);
    // An answer comes within a second: none more after the longest pause.
    usleep(2500 * 1000);
    (void)read_lines(follower, 1000000, 50);
    EXPECT_EQ(count_of(follower.output, live(AVAILABILITY, "online"), mark), 0u)
        << follower.output.substr(mark);
}

// A TLS broker that is not there costs no CPU while the link tries again,
// and its reason is said, in every program that has a link.
TEST(MqttTls, ABrokerAwayCostsNoCpuAndIsSaidWhy) {
    std::string url = "mqtts://127.0.0.1:" + std::to_string(free_port());
    const std::vector<std::vector<std::string>> cases = {
        {QUELLBEAM_SENDERS_BINARY, "-mqtt", url},
        {QUELLBEAM_SENDERS_BINARY, "-subscribe", url},
        {QUELLBEAM_DECODE_BINARY, "-mqtt", url},
    };
    for (const std::vector<std::string> &c : cases) {
        std::vector<std::string> args(c.begin() + 1, c.end());
        RUN_T run = start_program(c[0], args, "", UTC, true);
        EXPECT_TRUE(wait_until(
            [&] {
                (void)read_lines(run, 1000000, 50);
                return run.errors.find("cannot connect (Connection refused); trying again") !=
                       std::string::npos;
            },
            5000))
            << c[1] << ": " << run.errors;
        double before = process_cpu_seconds(run.pid);
        usleep(3000 * 1000); // a CPU time over the next attempts
        double spent = process_cpu_seconds(run.pid) - before;
        EXPECT_LT(spent, 0.03) << c[0] << " " << c[1] << ": " << run.errors;
        stop(run);
    }
}

} // namespace
