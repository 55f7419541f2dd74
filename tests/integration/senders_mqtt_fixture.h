// The fixture of the tests of quellbeam-senders -mqtt against a real
// mosquitto: a broker, a subscriber that records every message in order,
// the program, and what they read of the broker's retained messages.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>

#include "discovery_check.h"
#include "harness.h"
#include "mqtt.h"
#include "senders_lines.h"

namespace senders_mqtt {

using std::chrono::steady_clock;

const uint32_t FIRST = 0x81A10001, SECOND = 0x81A10002, THIRD = 0x81A10003;
const std::string NODE = "testnode";
const std::string ROOT = "quellbeam/" + NODE + "/";

// What the program promises within 1 s, with room for a loaded machine.
const int PROMPTLY_MS = 2500;

inline int64_t ms_until(steady_clock::time_point end) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(end - steady_clock::now()).count();
}

// The clock that the program's ticks read; time() may lag it.
inline int64_t now_s() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

inline std::string packet_now(uint32_t rid, uint16_t tms) {
    return echo_of(now_s(), TEST_PACKET_T{rid, tms, 0x78, 3000});
}

inline std::string topic(uint32_t rid, const std::string &leaf) {
    return ROOT + hex(rid, 8) + "/" + leaf;
}

inline std::string config_topic(const std::string &component, uint32_t rid,
                                const std::string &object) {
    return "homeassistant/" + component + "/quellbeam_" + NODE + "_" + hex(rid, 8) + "/" + object +
           "/config";
}

const std::string TOTAL_SENDERS =
    "homeassistant/sensor/quellbeam_" + NODE + "/totals_senders/config";

// The text at a JSON pointer of a config among retained; "(none)" where it
// has none, "(no text)" where it is no string.
inline std::string config_text(const RETAINED_T &retained, const std::string &topic,
                               const char *at) {
    auto found = retained.find(topic);
    if (found == retained.end()) return "(no config)";
    rapidjson::Document config;
    config.Parse(found->second.c_str());
    const rapidjson::Value *value = rapidjson::Pointer(at).Get(config);
    if (!value) return "(none)";
    return value->IsString() ? value->GetString() : "(no text)";
}

// Where a line of the subscriber's output begins that starts with start,
// after its first from bytes; npos for none.
inline size_t line_at(const std::string &output, const std::string &start, size_t from) {
    for (size_t at = output.find(start, from); at != std::string::npos;
         at = output.find(start, at + 1))
        if (at == 0 || output[at - 1] == '\n') return at;
    return std::string::npos;
}

// A line of the subscriber's "%r\t%t\t%p": live (not retained), topic, payload.
inline std::string live(const std::string &topic, const std::string &payload) {
    return "0\t" + topic + "\t" + payload + "\n";
}

class SendersMqtt : public ::testing::Test {
  protected:
    std::string dir = scratch_dir();
    BROKER_T broker;
    RUN_T senders, follower;
    int listener = -1;

    void TearDown() override {
        stop(senders);
        stop(follower);
        stop(broker.run);
        if (listener >= 0) close(listener);
        (void)!system(("rm -rf '" + dir + "'").c_str());
    }

    std::vector<std::string> client_args() const {
        std::vector<std::string> args{"-h", "127.0.0.1", "-p", std::to_string(broker.port)};
        if (!broker.ca.empty()) args.insert(args.end(), {"--cafile", broker.ca});
        return args;
    }

    std::string url() const {
        return (broker.ca.empty() ? "mqtt://127.0.0.1:" : "mqtts://127.0.0.1:") +
               std::to_string(broker.port);
    }

    void start_senders(const std::vector<std::string> &extra,
                       const std::vector<std::string> &env = UTC) {
        std::vector<std::string> args{"-mqtt", url(), "-node", NODE};
        args.insert(args.end(), extra.begin(), extra.end());
        senders = start_program(QUELLBEAM_SENDERS_BINARY, args, dir, env, true);
    }

    // A subscriber to every topic of the program, subscribed once this returns.
    void follow() {
        ASSERT_TRUE(follow_all(broker, dir, follower)) << follower.errors;
    }

    // Writes all of text to the program, failing when it takes no input for 2 s.
    bool put(const std::string &text) {
        size_t done = 0;
        while (done < text.size()) {
            struct pollfd ready = {senders.in, POLLOUT, 0};
            if (poll(&ready, 1, 2000) != 1) return false;
            ssize_t wrote = write(senders.in, text.data() + done, text.size() - done);
            if (wrote < 0 && errno != EAGAIN && errno != EINTR) return false;
            if (wrote > 0) done += (size_t)wrote;
        }
        return true;
    }

    // Whether the subscriber shows needle after its first `from` bytes,
    // within timeout_ms.
    bool seen(const std::string &needle, size_t from, int64_t timeout_ms) {
        auto end = steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (follower.output.find(needle, from) == std::string::npos) {
            int64_t left = ms_until(end);
            if (left <= 0) return false;
            size_t lines = 0;
            for (char c : follower.output)
                lines += c == '\n';
            (void)read_lines(follower, lines + 1, (int)std::min<int64_t>(left, 200));
        }
        return true;
    }

    // The retained messages of filter, count of them, as "topic\tpayload" lines.
    std::vector<std::string> retained(const std::string &filter, int count) {
        std::vector<std::string> args = client_args();
        args.insert(args.end(), {"-t", filter, "--retained-only", "-C", std::to_string(count), "-W",
                                 "10", "-F", "%t\t%p"});
        RUN_T run = start_program("/usr/bin/mosquitto_sub", args);
        wait_exit(run, 12000);
        return lines_of(run.output);
    }

    // Every message that the broker holds for the program (or under
    // filters), by topic: those of a subscription, up to a message retained
    // last under a topic of its own, which the broker sends after the others.
    RETAINED_T retained_all(std::vector<std::string> filters = {}) {
        if (filters.empty()) filters = {"homeassistant/#", ROOT + "#"};
        std::vector<std::string> args = client_args();
        args.insert(args.end(), {"-t", "quellbeam-test/end", "-r", "-m", "end"});
        RUN_T marked = start_program("/usr/bin/mosquitto_pub", args);
        wait_exit(marked);
        args = client_args();
        for (const std::string &filter : filters)
            args.insert(args.end(), {"-t", filter});
        args.insert(args.end(), {"-t", "quellbeam-test/end", "-F", "%t\t%p"});
        RUN_T run = start_program("/usr/bin/mosquitto_sub", args);
        EXPECT_TRUE(read_until(run, "quellbeam-test/end\tend\n", 10000)) << run.output;
        stop(run);
        RETAINED_T all;
        for (const std::string &line : lines_of(run.output)) {
            size_t tab = line.find('\t');
            if (tab != std::string::npos && line.compare(0, tab, "quellbeam-test/end") != 0)
                all[line.substr(0, tab)] = line.substr(tab + 1);
        }
        return all;
    }

    // The configs of a sender among retained.
    static int configs_of(const RETAINED_T &retained, uint32_t rid) {
        int count = 0;
        for (const auto &message : retained)
            count += message.first.find("/quellbeam_" + NODE + "_" + hex(rid, 8) + "/") !=
                     std::string::npos;
        return count;
    }

    std::string retained_one(const std::string &topic) {
        std::vector<std::string> lines = retained(topic, 1);
        return lines.empty() ? "" : lines[0];
    }

    // Every message of a sender that its first packet brings, live.
    void expect_appeared(uint32_t rid, size_t from) {
        EXPECT_TRUE(seen(live(topic(rid, "availability"), "online"), from, PROMPTLY_MS))
            << follower.output;
        EXPECT_TRUE(seen("\t" + topic(rid, "state") + "\t{\"RID\":\"" + hex(rid, 8) + "\"", from,
                         PROMPTLY_MS))
            << follower.output;
        EXPECT_TRUE(seen("_" + NODE + "_" + hex(rid, 8) + "/", from, PROMPTLY_MS))
            << "no discovery config: " << follower.output;
    }
};

} // namespace senders_mqtt
