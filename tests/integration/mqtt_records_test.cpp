// The records over MQTT, on the real binaries and a real mosquitto:
// quellbeam-decode -mqtt publishing them, and quellbeam-senders -subscribe
// reading them back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "mqtt.h"

// echo_of stamps its lines in UTC, so the programs that read them must run in the same zone.
static const std::vector<std::string> UTC = {"TZ=UTC"};

// A capture of three senders, four packets each, between lines that are no
// packet.
static std::string capture() {
    std::string text = "[2026-12-22 05:24:07] [ERROR] invalid check-sum = 1B\nnoise\n";
    // The packets run from oldest to newest, 40, 30, 20 and 10 seconds ago, with TMS 0x100 to
    // 0x103 and PWR 3000 down to 2997 mV. The TMS keeps the four packets of a sender apart. As the
    // stamps depend on the time of the call, a test that compares two runs must give both the same
    // text.
    for (int n = 0; n < 4; n++)
        for (uint32_t rid = 0x81C00001; rid <= 0x81C00003; rid++)
            text += echo_of(rid, 0x100 + n, 3000 - n, 40 - 10 * n) + "\n";
    return text;
}

// The lines of text, but for a subscriber's probes, which may come twice.
static std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    // A probe is either the bare word or, from mosquitto_sub -v, the topic, a space and the word.
    // "quellbeam/a/packet probe" has 24 characters, so the comparison starts at 24 - 5 - 1 = 18,
    // the space. The size check before it keeps that subtraction from going below zero.
    for (std::string line; std::getline(stream, line);)
        if (line != PROBE &&
            !(line.size() > PROBE.size() &&
              line.compare(line.size() - PROBE.size() - 1, std::string::npos, " " + PROBE) == 0))
            lines.push_back(line);
    return lines;
}

static std::vector<std::string> lines_with(const std::string &text, const std::string &part) {
    std::vector<std::string> found;
    for (const std::string &line : lines_of(text))
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

// Gives each test its own directory and leaves the start of the broker to the test, since the
// settings differ. The members hold the processes so that TearDown can end them even when an
// assertion leaves the test early.
class MqttRecords : public ::testing::Test {
  protected:
    std::string dir;
    BROKER_T broker;
    RUN_T subscriber, program;

    void SetUp() override {
        dir = scratch_dir();
    }
    void TearDown() override {
        // The clients end before the broker, and the directory goes last because the processes run
        // in it or read files from it.
        for (RUN_T *run : {&program, &subscriber})
            stop(*run);
        stop(broker.run);
        (void)!system(("rm -rf '" + dir + "'").c_str());
    }

    std::string url(const std::string &user = "") {
        return "mqtt://" + (user.empty() ? "" : user + "@") +
               "127.0.0.1:" + std::to_string(broker.port);
    }

    // mosquitto_sub on topic, printing each message's topic before it, once
    // it takes messages.
    void subscribe(const std::string &topic) {
        subscriber = start_tied({"/usr/bin/mosquitto_sub", "-h", "127.0.0.1", "-p",
                                 std::to_string(broker.port), "-v", "-t", topic},
                                dir);
        // A filter with a plus sign cannot be published to, so the probe then goes to a plain
        // topic that a filter such as quellbeam/+/packet matches.
        std::string probe_topic =
            topic.find('+') == std::string::npos ? topic : "quellbeam/probe/packet";
        ASSERT_TRUE(probe(broker, probe_topic, [this](int timeout_ms) {
            return read_until(subscriber, PROBE + "\n", timeout_ms);
        })) << "the subscriber got no probe";
        // Drops the probes read so far. One sent again may still arrive later, which is why
        // lines_of filters them too.
        subscriber.output.clear();
    }

    // The decoder with its standard error on its standard output, so that the
    // test reads both in their order.
    RUN_T start_decoder(const std::vector<std::string> &args, bool input,
                        const std::vector<std::string> &env = UTC) {
        // The shell takes the decoder's path as $0 and its arguments as $@. Through exec the
        // decoder takes over the shell's process, so the exit status and any signal are the
        // decoder's.
        std::vector<std::string> all = {"-c", "exec \"$0\" \"$@\" 2>&1", QUELLBEAM_DECODE_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        return start_program("/bin/sh", all, dir, env, input);
    }

    std::string write_capture(const std::string &name, const std::string &text) {
        std::string path = dir + "/" + name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a program is started on it.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// Writes all of bytes to the program's standard input within timeout_ms;
// false when the program stopped reading.
static bool write_within(RUN_T &run, const std::string &bytes, int timeout_ms) {
    (void)fcntl(run.in, F_SETFL, fcntl(run.in, F_GETFL) | O_NONBLOCK);
    // The descriptor was made non-blocking above, and stays so. With a blocking one, a write to a
    // full pipe would hold the test past this deadline.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    size_t done = 0;
    while (done < bytes.size()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        // A write may take just a part of the rest, so done moves on by what was taken. A full
        // pipe and any other error both lead to the poll below, which waits at most 50 ms before
        // the deadline is checked again.
        ssize_t n = write(run.in, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += (size_t)n;
            continue;
        }
        struct pollfd out = {run.in, POLLOUT, 0};
        (void)poll(&out, 1, 50);
    }
    return true;
}

TEST_F(MqttRecords, DecodePublishesEachRecordAsJsonWritesIt) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    std::string text = capture();
    std::string path = write_capture("capture.log", text);
    // The same decoder without -mqtt gives the reference: 3 senders with 4 packets each make 12
    // records, and the two lines that are no packets add none.
    RUN_T json = run_with_input(QUELLBEAM_DECODE_BINARY, {path}, "", UTC);
    ASSERT_EQ(exit_status(json), 0) << json.errors;
    std::vector<std::string> records = lines_of(json.output);
    ASSERT_EQ(records.size(), 12u) << json.output;

    // A file with the default topic and QoS 0, and standard input with a
    // topic and QoS 1 of its own.
    struct CASE_T {
        // In the first row the dot and the space of the node name "n1.a b" are missing from the
        // topic, which becomes quellbeam/n1ab/packet.
        std::vector<std::string> args;
        bool from_file;
        std::string topic;
    } cases[] = {
        {{"-mqtt", url(), "-node", "n1.a b", path}, true, "quellbeam/n1ab/packet"},
        {{"-mqtt", url(), "-topic", "site/records", "-qos", "1"}, false, "site/records"},
    };
    for (const CASE_T &test : cases) {
        SCOPED_TRACE(test.topic);
        // The subscription must stand before the decoder starts, because a broker gives a late
        // subscriber nothing but retained messages.
        subscribe(test.topic);
        program = start_decoder(test.args, !test.from_file);
        if (!test.from_file) {
            ASSERT_TRUE(write_within(program, text, 10000));
            // The end of input is what lets a decoder reading standard input finish.
            close_input(program);
        }
        ASSERT_TRUE(wait_exit(program, 10000));
        EXPECT_EQ(exit_status(program), 0) << program.output;
        EXPECT_EQ(program.output, "") << "nothing to standard output or error";
        // The decoder's exit does not mean that the subscriber has printed everything, so its
        // output is collected in steps of 20 ms until there are enough lines.
        ASSERT_TRUE(wait_until(
            [&] {
                (void)read_lines(subscriber, SIZE_MAX, 20); // what came meanwhile
                return lines_of(subscriber.output).size() >= records.size();
            },
            10000))
            << subscriber.output;
        // mosquitto_sub -v puts the topic and a space before each payload. The vectors are
        // compared whole, so order and count matter as well as the text.
        std::vector<std::string> expected;
        for (const std::string &record : records)
            expected.push_back(test.topic + " " + record);
        EXPECT_EQ(lines_of(subscriber.output), expected);
        stop(program);
        stop(subscriber);
    }
}

TEST_F(MqttRecords, BrokerAwayRecordsAreDroppedAndCountedWhileReadingGoesOn) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    std::string topic = "quellbeam/away/packet";
    subscribe(topic);
    program = start_decoder({"-mqtt", url(), "-node", "away"}, true);
    // One record must arrive first. It proves that the decoder was connected, so that stopping the
    // broker really breaks a connection.
    std::string first = echo_of(0x81D00001, 1, 3000, 5) + "\n";
    ASSERT_TRUE(write_within(program, first, 5000));
    ASSERT_TRUE(read_lines(subscriber, 1, 10000)) << subscriber.output << program.output;
    stop(subscriber);

    stop(broker.run);
    // The lines are written after the loss is reported. Otherwise some could still go out over the
    // old connection and the count would not be exactly 3000.
    ASSERT_TRUE(read_until(program, "connection lost", 10000)) << program.output;
    // Far more than a pipe holds: the decoder reads on, and drops them.
    const int away = 3000;
    std::string lines;
    // The stamps alone have 22 characters each, 66,000 bytes in all, which is more than the 65,536
    // of a default Linux pipe. The write can thus finish only if the decoder keeps reading.
    for (int n = 0; n < away; n++)
        lines += echo_of(0x81D00002, (unsigned)n, 3000, 5) + "\n";
    ASSERT_TRUE(write_within(program, lines, 10000)) << "the decoder stopped reading";

    BROKER_SETTINGS_T same_port;
    // The decoder was given the old port in its URL and can find the new broker nowhere else.
    same_port.port = broker.port;
    broker = start_broker(dir, same_port);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start again";
    ASSERT_TRUE(read_until(
        program, std::to_string(away) + " records dropped while the broker was away\n", 20000))
        << program.output;
    EXPECT_NE(program.output.find("connected again"), std::string::npos) << program.output;
    // The first subscriber ended with the old broker, so a new one is needed to see the record
    // sent after the reconnection.
    subscribe(topic);
    std::string last = echo_of(0x81D00003, 7, 3000, 1) + "\n";
    ASSERT_TRUE(write_within(program, last, 5000));
    ASSERT_TRUE(read_lines(subscriber, 1, 10000)) << program.output;
    EXPECT_NE(subscriber.output.find("\"RID\":\"81D00003\""), std::string::npos)
        << subscriber.output;
    close_input(program);
    ASSERT_TRUE(wait_exit(program, 10000));
    EXPECT_EQ(exit_status(program), 0) << program.output;
    // The count is told once, and the decoder's exit does not repeat it.
    EXPECT_EQ(lines_with(program.output, "dropped").size(), 1u) << program.output;
}

TEST_F(MqttRecords, LoginRefusedEndsWithTheReasonAndStatus2) {
    const BROKER_SETTINGS_T login = {0, "quellbeam", "right horse", false};
    broker = start_broker(dir, login);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    std::string path = write_capture("capture.log", capture());
    // The right password as a control, then a wrong one and none, from the
    // environment and from a file, for both programs.
    std::ofstream(dir + "/wrong") << "wrong horse\n";
    // The third row has the right password in the environment and a wrong one in the file, and
    // expects a refusal: the file wins. In the fourth the URL names no user, so the broker refuses
    // an anonymous client.
    struct CASE_T {
        std::string program;
        std::vector<std::string> args;
        std::string password; // the environment's
        int status;
    } cases[] = {
        {QUELLBEAM_DECODE_BINARY, {"-mqtt", url(login.user), path}, "right horse", 0},
        {QUELLBEAM_DECODE_BINARY, {"-mqtt", url(login.user), path}, "wrong", 2},
        {QUELLBEAM_DECODE_BINARY,
         {"-mqtt", url(login.user), "-mqtt-password-file", dir + "/wrong", path},
         "right horse",
         2},
        {QUELLBEAM_DECODE_BINARY, {"-mqtt", url(), path}, "", 2},
        {QUELLBEAM_SENDERS_BINARY, {"-subscribe", url(login.user)}, "wrong", 2},
        {QUELLBEAM_SENDERS_BINARY,
         {"-subscribe", url(login.user), "-mqtt-password-file", dir + "/wrong"},
         "",
         2},
    };
    for (const CASE_T &test : cases) {
        SCOPED_TRACE(test.args[1] + " " + test.password);
        std::vector<std::string> env = UTC;
        // An empty password in the table becomes the bare variable name, not an assignment of an
        // empty value.
        env.push_back(test.password.empty() ? "QUELLBEAM_MQTT_PASSWORD"
                                            : "QUELLBEAM_MQTT_PASSWORD=" + test.password);
        program = start_program(test.program, test.args, dir, env);
        ASSERT_TRUE(wait_exit(program, 15000));
        EXPECT_EQ(exit_status(program), test.status) << program.errors;
        if (test.status == 0) {
            EXPECT_EQ(program.errors, "");
        } else {
            // The login's password and the one in the file share a word, so one search shows
            // whether either was printed.
            EXPECT_NE(program.errors.find("refused the login"), std::string::npos)
                << program.errors;
            EXPECT_EQ(program.errors.find("horse"), std::string::npos) << "the password told";
        }
        stop(program);
    }
}

TEST_F(MqttRecords, SubscribedSendersOfTwoReceiversCountOnce) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    // The alerts tell what quellbeam-senders has taken: a low sender's
    // record, published after everything else, comes after it.
    program = start_program(
        QUELLBEAM_SENDERS_BINARY,
        {"-subscribe", url(), "-json", "-shell", "echo ${EVENT} ${RID} >>alerts"}, dir, UTC);
    std::string alerts = dir + "/alerts";
    // Makes the check that publish_until calls after each message. The inner function keeps its
    // own copy of rid, as it runs after this call has returned and the argument may be gone;
    // alerts lives as long as the test and is taken by reference.
    auto alerted = [&](const std::string &rid) {
        return [&, rid](int timeout_ms) {
            return wait_until(
                [&] { return read_file(alerts).find("low " + rid) != std::string::npos; },
                timeout_ms);
        };
    };
    // This first sender proves that the subscription stands. Without it the receivers' records
    // could be published too early and be missed.
    ASSERT_TRUE(publish_until(broker, "quellbeam/probe/packet", low_record(0x81E00001),
                              alerted("81E00001")))
        << "quellbeam-senders took no record";

    // Two receivers heard the same packets.
    std::string path = write_capture("capture.log", capture());
    // Both read the same file and differ in the node name, so each packet reaches the broker
    // twice, under two topics.
    RUN_T receivers[2];
    for (int r = 0; r < 2; r++)
        receivers[r] = start_program(QUELLBEAM_DECODE_BINARY,
                                     {"-mqtt", url(), "-node", r == 0 ? "a" : "b", path}, dir, UTC);
    for (RUN_T &receiver : receivers) {
        ASSERT_TRUE(wait_exit(receiver, 10000));
        EXPECT_EQ(exit_status(receiver), 0) << receiver.errors;
        stop(receiver);
    }
    ASSERT_TRUE(publish_until(broker, "quellbeam/probe/packet", low_record(0x81E00002),
                              alerted("81E00002")))
        << "quellbeam-senders did not take the last record";
    // The signal ends the subscription, and the summary is read after the exit. The status
    // expected for it is 128 + 15 = 143.
    ASSERT_EQ(kill(program.pid, SIGTERM), 0);
    ASSERT_TRUE(wait_exit(program, 10000));
    EXPECT_EQ(exit_status_of(program), 128 + SIGTERM) << program.errors;

    std::map<std::string, std::string> packets;
    for (const std::string &line : lines_of(program.output)) {
        // rfind with position 0 tests whether the line begins with this text, which picks out the
        // sender lines.
        if (line.rfind("{\"RID\":", 0) != 0) continue;
        std::string rid = json_text(line, "RID");
        EXPECT_EQ(packets.count(rid), 0u) << "twice: " << rid;
        packets[rid] = json_text(line, "packets");
    }
    // Each sender of the capture was heard 2 x 4 = 8 times but counts 4 packets. The two low
    // senders count 1, however often their record had to be sent, because each repetition carries
    // the same record.
    std::map<std::string, std::string> expected = {{"81C00001", "4"},
                                                   {"81C00002", "4"},
                                                   {"81C00003", "4"},
                                                   {"81E00001", "1"},
                                                   {"81E00002", "1"}};
    EXPECT_EQ(packets, expected) << program.output;
    // Each probe's record may have come more than once.
    std::vector<std::string> totals = lines_with(program.output, "{\"lines\":");
    ASSERT_EQ(totals.size(), 1u) << program.output;
    EXPECT_EQ(json_text(totals[0], "senders"), "5");
    // The receivers sent 24 records of 12 different packets, which leaves 12 duplicates. Repeated
    // low records add to that, hence a lower bound.
    EXPECT_GE(std::stoi(json_text(totals[0], "duplicates")), 12) << totals[0];
}
