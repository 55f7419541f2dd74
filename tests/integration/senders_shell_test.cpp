// The commands of quellbeam-senders -shell as children of its loop, the real
// binary on standard input beside a real mosquitto and its own page: the
// loop reads on, serves the page and the broker while a command runs; a
// command has no descriptor of the program's beyond its standard streams;
// one that runs too long is ended with what it started; and a burst of
// events runs its commands one at a time, in order, from a bounded queue.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "mqtt.h"
#include "senders_lines.h"

namespace {

const uint32_t LOW = 0x81000001, OTHER = 0x81000002;

std::string packet_now(uint32_t rid, uint16_t tms, uint16_t pwr, uint8_t lqi = 0x80) {
    return echo_of(time(NULL), TEST_PACKET_T{rid, tms, lqi, pwr});
}

void put(RUN_T &run, const std::string &text) {
    ASSERT_EQ(write(run.in, text.data(), text.size()), (ssize_t)text.size());
}

// The page's /senders.json within 2 s; "" when it did not answer.
std::string senders_json(int port) {
    RUN_T got = run_with_input(
        "/usr/bin/curl",
        {"-sf", "-m", "2", "http://127.0.0.1:" + std::to_string(port) + "/senders.json"}, "");
    return exit_status(got) == 0 ? got.output : "";
}

class SendersShell : public ::testing::Test {
  protected:
    std::string dir = scratch_dir();
    BROKER_T broker;
    RUN_T senders, follower;
    int port = free_port();

    void TearDown() override {
        stop(senders);
        stop(follower);
        stop(broker.run);
        (void)!system(("rm -rf '" + dir + "'").c_str());
    }

    // The program with -mqtt to a broker of its own, -http on port, and
    // extra; a subscriber to its topics, subscribed when this returns.
    void start_with_broker(const std::vector<std::string> &extra) {
        broker = start_broker(dir);
        ASSERT_NE(broker.port, 0) << "mosquitto did not start";
        std::string at = std::to_string(broker.port);
        follower = start_tied({"/usr/bin/mosquitto_sub", "-h", "127.0.0.1", "-p", at, "-F",
                               "%t\t%p", "-t", "quellbeam/#"},
                              dir);
        ASSERT_TRUE(probe(broker, "quellbeam/probe", [this](int timeout_ms) {
            return read_until(follower, PROBE, timeout_ms);
        })) << follower.errors;
        std::vector<std::string> args{"-mqtt", "mqtt://127.0.0.1:" + at,
                                      "-node", "shelltest",
                                      "-http", "127.0.0.1:" + std::to_string(port)};
        args.insert(args.end(), extra.begin(), extra.end());
        senders = start_program(QUELLBEAM_SENDERS_BINARY, args, dir, UTC, true);
        ASSERT_TRUE(read_until(follower, "quellbeam/shelltest/bridge/state\tonline", 10000))
            << follower.output << senders.errors;
        ASSERT_TRUE(wait_until([&] { return accepts(port); })) << senders.errors;
    }
};

// While a command of 30 s runs, a packet reaches the page and the broker
// within 2 s, and the broker never says the program gone; a stop then ends
// the command.
TEST_F(SendersShell, TheLoopGoesOnWhileACommandRuns) {
    start_with_broker({"-shell", "echo started > started; sleep 30"});
    put(senders, packet_now(LOW, 1, 2100));
    ASSERT_TRUE(wait_until([&] { return read_file(dir + "/started") == "started\n"; }))
        << senders.output << senders.errors;
    put(senders, packet_now(OTHER, 1, 3000));
    EXPECT_NE(senders_json(port).find("\"81000002\""), std::string::npos) << "the page is held up";
    EXPECT_TRUE(read_until(follower, "quellbeam/shelltest/81000002/state\t", 2500))
        << follower.output;
    EXPECT_EQ(follower.output.find("bridge/state\toffline"), std::string::npos) << follower.output;
    kill(senders.pid, SIGTERM);
    ASSERT_TRUE(wait_exit(senders, 10000)) << "the command held the program";
    EXPECT_NE(senders.output.find("system(\"echo started > started; sleep 30\") = 143"),
              std::string::npos)
        << senders.output;
}

// A command has the standard streams and nothing else of the program's: no
// broker's socket, no page's, no state file. The 3 is the directory that
// ls reads.
TEST_F(SendersShell, ACommandHasOnlyTheStandardStreams) {
    start_with_broker({"-state", dir + "/state", "-prom", dir + "/prom", "-shell",
                       "ls /proc/self/fd > fds; echo listed"});
    put(senders, packet_now(LOW, 1, 2100));
    ASSERT_TRUE(read_until(senders, "echo listed\") = 0\n", 10000))
        << senders.output << senders.errors;
    std::vector<std::string> fds = lines_of(read_file(dir + "/fds"));
    EXPECT_EQ(std::set<std::string>(fds.begin(), fds.end()),
              (std::set<std::string>{"0", "1", "2", "3"}));
    close_input(senders);
    ASSERT_TRUE(wait_exit(senders, 10000));
}

// At -shell-timeout the command is ended with what it started, the log and
// the form say so, and the next event's command runs.
TEST(SendersShellTimeout, ACommandThatRunsTooLongIsEndedWithWhatItStarted) {
    std::string dir = scratch_dir();
    RUN_T run = start_program(
        QUELLBEAM_SENDERS_BINARY,
        {"-shell-timeout", "1", "-shell", "sleep 31 & echo $! > pid; echo ${RID}; sleep 30"}, dir,
        UTC, true);
    put(run, packet_now(LOW, 1, 2100));
    pid_t left = pid_in(dir + "/pid");
    ASSERT_GT(left, 0) << run.output << run.errors;
    ASSERT_TRUE(read_until(run, "81000001; sleep 30\") = 143\n", 10000)) << run.output;
    EXPECT_NE(run.output.find("[ERROR] system(\"sleep 31 & echo $! > pid; echo 81000001; sleep "
                              "30\"): timed out after 1 s\n"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(wait_until([&] { return process_gone(left); })) << "what it started is left";
    put(run, packet_now(OTHER, 1, 2100));
    ASSERT_TRUE(read_until(run, "81000002; sleep 30\") = 143\n", 10000)) << run.output;
    close_input(run);
    ASSERT_TRUE(wait_exit(run, 10000));
    EXPECT_EQ(exit_status(run), 0) << run.errors;
    std::string log = read_file(dir + "/quellbeam.txt");
    EXPECT_NE(log.find("] timed out after 1 s, ended: sleep 31 & echo $! > pid; echo 81000001"),
              std::string::npos)
        << log;
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// A burst of events while the first command runs: one command at a time, in
// the order of the events, as many waiting as the queue holds (a sender for
// each that can be kept); the rest are dropped and their count said once.
// At the end of the input those that wait still run. Each sender of the
// burst turns low and weak at its first packet: two events.
TEST(SendersShellQueue, ABurstRunsInOrderOneAtATimeAndWhatDoesNotFitIsDropped) {
    const int SENDERS = 600, QUEUED = 1024, DROPPED = 2 * SENDERS - 1 - QUEUED;
    std::string dir = scratch_dir();
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY,
                              {"-shell", "echo \"run ${RID} ${EVENT}\"; test ${RID}${EVENT} != "
                                         "81000001low || sleep 2; echo \"end ${RID} ${EVENT}\""},
                              dir, UTC, true);
    std::string burst;
    for (int i = 0; i < SENDERS; i++)
        burst += packet_now(LOW + (uint32_t)i, 1, 2100, 0);
    put(run, burst);
    close_input(run);
    ASSERT_TRUE(wait_exit(run, 60000)) << run.errors;
    EXPECT_EQ(exit_status(run), 0) << run.errors;
    std::vector<std::string> said, expected;
    for (const std::string &line : lines_of(run.output))
        if (line.rfind("run ", 0) == 0 || line.rfind("end ", 0) == 0) said.push_back(line);
    for (int i = 0; i < 1 + QUEUED; i++)
        for (const char *what : {"run ", "end "})
            expected.push_back(what + hex(LOW + (unsigned)i / 2, 8) + (i % 2 ? " weak" : " low"));
    EXPECT_EQ(said, expected);
    EXPECT_EQ(run.errors, "quellbeam-senders: " + std::to_string(DROPPED) +
                              " commands dropped, 1024 were waiting already\n");
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
