// A fleet of two receivers in one Home Assistant: one on Linux
// (quellbeam | quellbeam-decode -mqtt) and one on Windows
// (quellbeam | quellbeam-decode.exe -mqtt, under Wine), each with a
// simulator of its own, and one quellbeam-senders -subscribe -mqtt on Linux
// that takes the records of both from the broker: every sender of both once,
// with all its packets, in Home Assistant's topics, whose configs pass the
// strict check.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>

#include "discovery_check.h"
#include "wine_mqtt.h"

static const std::string HUB = "quellbeam/hub/";

struct RECEIVER_T {
    const char *name;
    int senders;
    unsigned first_rid;
    bool windows; // its decoder the .exe under Wine
};

static const RECEIVER_T RECEIVERS[] = {{"north", 2, 0x81C00001, false},
                                       {"south", 3, 0x81D00001, true}};

// The packets of each sender of a capture, as quellbeam-decode reads it.
static void count_packets(const std::string &capture, std::map<std::string, int> &packets) {
    RUN_T json = run_with_input(QUELLBEAM_DECODE_LINUX, {}, capture, {"TZ=UTC"});
    std::istringstream records(json.output);
    for (std::string record; std::getline(records, record);) {
        size_t at = record.find("\"RID\":\"");
        if (at != std::string::npos) packets[record.substr(at + 7, 8)]++;
    }
}

// What the broker holds under the topics, as topic to payload: the retained
// messages come to a new subscriber before anything published after it.
static RETAINED_T retained(const BROKER_T &broker, const std::string &dir) {
    RUN_T run = start_tied({"/usr/bin/mosquitto_sub", "-h", "127.0.0.1", "-p",
                            std::to_string(broker.port), "-t", "homeassistant/#", "-t", HUB + "#",
                            "-t", "quellbeam-test/end", "-F", "%t\t%p"},
                           dir);
    bool ended = probe(broker, "quellbeam-test/end", [&](int timeout_ms) {
        return read_until(run, "quellbeam-test/end\t" + PROBE + "\n", timeout_ms);
    });
    EXPECT_TRUE(ended) << run.output;
    stop(run);
    RETAINED_T all;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        size_t tab = line.find('\t');
        if (tab != std::string::npos && line.compare(0, tab, "quellbeam-test/end") != 0)
            all[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return all;
}

TEST_F(WineBroker, AFleetOfALinuxAndAWindowsReceiverMeetsInOneHomeAssistant) {
    RUN_T &states = subscribe(HUB + "#", HUB + "probe");
    runs.push_back(start_program(QUELLBEAM_SENDERS_LINUX,
                                 {"-subscribe", url(), "-mqtt", url(), "-node", "hub", "-json"},
                                 dir, {"TZ=UTC"}));
    RUN_T &senders = runs.back();
    ASSERT_TRUE(read_until(states, HUB + "bridge/state online\n", WINE_MQTT_MS))
        << states.output << senders.errors;

    std::map<std::string, RUN_T *> pipelines;
    for (const RECEIVER_T &receiver : RECEIVERS) {
        std::string link = dir + "/receiver-" + receiver.name;
        runs.push_back(start_tied({QUELLBEAM_SIM_BINARY, "-link", link, "-senders",
                                   std::to_string(receiver.senders), "-rid",
                                   hex(receiver.first_rid, 8), "-packets", "6", "-gap", "5",
                                   "-pause", "100", "-bursts", "2", "-faults", "20"},
                                  dir));
        ASSERT_TRUE(read_until(runs.back(), "waiting for a reader\n")) << runs.back().output;
        std::string decoder = receiver.windows ? std::string("wine ") + QUELLBEAM_DECODE_EXE
                                               : std::string(QUELLBEAM_DECODE_LINUX);
        // Each pipeline ends with its receiver, after the last of its records.
        runs.push_back(start_program("/bin/sh",
                                     {"-c", std::string(QUELLBEAM_LINUX) + " " + link + " | tee " +
                                                receiver.name + ".txt | " + decoder + " -mqtt " +
                                                url() + " -node " + receiver.name},
                                     dir, {"TZ=UTC"}));
        pipelines[receiver.name] = &runs.back();
    }
    std::map<std::string, int> packets;
    for (const RECEIVER_T &receiver : RECEIVERS) {
        RUN_T &pipeline = *pipelines[receiver.name];
        ASSERT_TRUE(wait_exit(pipeline, WINE_MQTT_MS)) << "the pipeline did not end";
        EXPECT_EQ(exit_status(pipeline), 0) << pipeline.errors;
        count_packets(read_file(dir + "/" + receiver.name + ".txt"), packets);
    }
    ASSERT_EQ(packets.size(), 5u) << "every simulated sender heard";

    // Each sender's retained state comes to its count of packets.
    for (const auto &sender : packets)
        EXPECT_TRUE(read_until(states,
                               HUB + sender.first + "/state {\"RID\":\"" + sender.first +
                                   "\",\"packets\":" + std::to_string(sender.second) + ",",
                               WINE_MQTT_MS))
            << sender.first << " " << sender.second << "\n"
            << states.output;
    RETAINED_T all = retained(broker, dir);
    EXPECT_EQ(discovery_faults(all, "homeassistant"), std::vector<std::string>());
    for (const auto &sender : packets)
        EXPECT_EQ(all.count("homeassistant/sensor/quellbeam_hub_" + sender.first + "/state/config"),
                  1u)
            << sender.first;

    // And once each in the table.
    ASSERT_EQ(kill(senders.pid, SIGTERM), 0);
    ASSERT_TRUE(wait_exit(senders, WINE_MQTT_MS));
    for (const auto &sender : packets) {
        std::string row = "{\"RID\":\"" + sender.first + "\",\"packets\":";
        size_t first = senders.output.find(row);
        EXPECT_NE(first, std::string::npos) << senders.output;
        EXPECT_EQ(senders.output.find(row, first + 1), std::string::npos) << senders.output;
        EXPECT_NE(senders.output.find(row + std::to_string(sender.second) + ","), std::string::npos)
            << senders.output;
    }
}
