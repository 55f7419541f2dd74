// What Home Assistant makes of the owner's senders file (-senders-file)
// through quellbeam-senders -mqtt, against a real mosquitto: each device
// named and placed as the file says, "Sender <RID>" without a rule; a
// retired sender removed from the broker, configs, state and availability,
// and nothing more of it while it is retired; and, across restarts with
// -state and at a reload by SIGHUP, a sender retired after it was
// published removed, and brought back under its new name with the same ids
// when it is no longer retired; a reload that changes nothing of a sender
// sends nothing of it again.
#include <signal.h>
#include <stdio.h>

#include <fstream>
#include <set>

#include "senders_mqtt_fixture.h"

using namespace senders_mqtt;

static void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The file replaced whole, as an editor that saves does.
static void replace_file(const std::string &path, const std::string &text) {
    write_file(path + ".new", text);
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
}

// A section of the senders file.
static std::string section(uint32_t rid, const std::string &lines) {
    return "[" + hex(rid, 8) + "]\n" + lines + "\n";
}

// The retained configs of the sender rid.
static RETAINED_T configs(const RETAINED_T &all, uint32_t rid) {
    RETAINED_T of;
    for (const auto &message : all)
        if (message.first.find("/quellbeam_" + NODE + "_" + hex(rid, 8) + "/") != std::string::npos)
            of.insert(message);
    return of;
}

// Every config of the sender names its device name and suggests area
// ("(none)" for no suggested_area).
static void expect_device(const RETAINED_T &all, uint32_t rid, const std::string &name,
                          const std::string &area) {
    RETAINED_T of = configs(all, rid);
    EXPECT_EQ(of.size(), 15u) << hex(rid, 8);
    for (const auto &config : of) {
        EXPECT_EQ(config_text(all, config.first, "/device/name"), name) << config.first;
        EXPECT_EQ(config_text(all, config.first, "/device/suggested_area"), area) << config.first;
    }
}

// The unique ids of the sender's configs.
static std::set<std::string> unique_ids(const RETAINED_T &all, uint32_t rid) {
    std::set<std::string> ids;
    for (const auto &config : configs(all, rid))
        ids.insert(config_text(all, config.first, "/unique_id"));
    return ids;
}

// Lines of the subscriber's output from its from-th byte to before its
// to-th that carry something of the sender rid: its state, availability
// or a config, not emptied.
static std::vector<std::string> published_of(const std::string &output, size_t from, uint32_t rid,
                                             size_t to = std::string::npos) {
    std::vector<std::string> lines;
    for (const std::string &line : lines_of(output.substr(from, to - from))) {
        bool of_rid =
            line.find(ROOT + hex(rid, 8) + "/") != std::string::npos ||
            line.find("/quellbeam_" + NODE + "_" + hex(rid, 8) + "/") != std::string::npos;
        if (of_rid && line.back() != '\t') lines.push_back(line);
    }
    return lines;
}

// Nothing of the sender rid retained: no config, state or availability.
static void expect_removed(const RETAINED_T &all, uint32_t rid) {
    EXPECT_EQ(configs(all, rid).size(), 0u) << hex(rid, 8);
    EXPECT_EQ(all.count(topic(rid, "state")), 0u) << hex(rid, 8);
    EXPECT_EQ(all.count(topic(rid, "availability")), 0u) << hex(rid, 8);
}

// FIRST back from its retirement as the "Chest freezer" in the "Garage",
// under its ids, with the two packets that it sent, one while retired.
static void expect_back(const RETAINED_T &all, const std::set<std::string> &ids) {
    expect_device(all, FIRST, "Chest freezer", "Garage");
    EXPECT_EQ(unique_ids(all, FIRST), ids);
    EXPECT_EQ(json_text(all.at(topic(FIRST, "state")), "packets"), "2");
    EXPECT_EQ(all.at(topic(FIRST, "availability")), "online");
    std::vector<std::string> faults = discovery_faults(all);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults[0];
}

class SendersMqttNames : public SendersMqtt {
  protected:
    std::string file = dir + "/senders.toml";
    std::string state = dir + "/state";

    // The end of input, the program's exit, and its bridge's "offline"
    // after from, which comes after everything else that it sent.
    void end_run(size_t from) {
        close_input(senders);
        ASSERT_TRUE(wait_exit(senders, 10000));
        EXPECT_EQ(exit_status(senders), 0) << senders.errors;
        EXPECT_TRUE(seen(live(ROOT + "bridge/state", "offline"), from, PROMPTLY_MS))
            << follower.output;
    }
};

TEST_F(SendersMqttNames, DevicesAreNamedAndPlacedByTheFileAndARetiredSenderNeverAppears) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    write_file(file, section(FIRST, "name = \"Cellar freezer\"\nplace = \"Cellar\"") +
                         section(SECOND, "low = 2300") + section(THIRD, "retired = true"));
    follow();
    start_senders({"-senders-file", file});
    ASSERT_TRUE(put(packet_now(FIRST, 1) + packet_now(SECOND, 1) + packet_now(THIRD, 1)));
    expect_appeared(FIRST, 0);
    expect_appeared(SECOND, 0);
    // What an earlier run may have left of it is removed as it appears.
    EXPECT_TRUE(seen(live(topic(THIRD, "state"), ""), 0, PROMPTLY_MS)) << follower.output;
    RETAINED_T all = retained_all();
    expect_device(all, FIRST, "Cellar freezer", "Cellar");
    expect_device(all, SECOND, "Sender " + hex(SECOND, 8), "(none)");
    expect_removed(all, THIRD);
    std::vector<std::string> faults = discovery_faults(all);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults[0];

    ASSERT_TRUE(put(packet_now(THIRD, 2) + packet_now(FIRST, 2)));
    end_run(0);
    EXPECT_EQ(published_of(follower.output, 0, THIRD), std::vector<std::string>{});
}

// Published, then retired in the file: the next run removes it and says
// nothing of it while it is heard; no longer retired, and renamed, the run
// after brings its device back under its new name, with the same ids.
TEST_F(SendersMqttNames, ASenderRetiredAcrossARestartIsRemovedAndComesBackRenamed) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    const std::vector<std::string> args{"-state", state, "-senders-file", file};
    write_file(file, section(FIRST, "name = \"Cellar freezer\"\nplace = \"Cellar\""));
    follow();
    start_senders(args);
    ASSERT_TRUE(put(packet_now(FIRST, 1)));
    expect_appeared(FIRST, 0);
    RETAINED_T all = retained_all();
    expect_device(all, FIRST, "Cellar freezer", "Cellar");
    std::set<std::string> ids = unique_ids(all, FIRST);
    end_run(0);

    write_file(file, section(FIRST, "name = \"Cellar freezer\"\nretired = true"));
    size_t mark = follower.output.size();
    start_senders(args);
    ASSERT_TRUE(seen(live(topic(FIRST, "state"), ""), mark, 10000)) << follower.output;
    expect_removed(retained_all(), FIRST);
    ASSERT_TRUE(put(packet_now(FIRST, 2)));
    end_run(mark);
    EXPECT_EQ(published_of(follower.output, mark, FIRST), std::vector<std::string>{});

    write_file(file, section(FIRST, "name = \"Chest freezer\"\nplace = \"Garage\""));
    mark = follower.output.size();
    start_senders(args);
    ASSERT_TRUE(seen("0\t" + topic(FIRST, "state") + "\t{\"RID\"", mark, 10000)) << follower.output;
    expect_back(retained_all(), ids);
    end_run(mark);
}

// A reload by SIGHUP: the first sender retired is removed, and the second,
// its rule unchanged, gets nothing again; the next reload brings the first
// back renamed and renames the second, each under the same ids.
TEST_F(SendersMqttNames, AReloadRetiresBringsBackAndRenames) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    const std::string shed = section(SECOND, "name = \"Shed\"");
    write_file(file, section(FIRST, "name = \"Cellar freezer\"\nplace = \"Cellar\"") + shed);
    follow();
    start_senders({"-senders-file", file});
    ASSERT_TRUE(put(packet_now(FIRST, 1) + packet_now(SECOND, 1)));
    expect_appeared(FIRST, 0);
    expect_appeared(SECOND, 0);
    RETAINED_T all = retained_all();
    expect_device(all, SECOND, "Shed", "(none)");
    std::set<std::string> first_ids = unique_ids(all, FIRST), second_ids = unique_ids(all, SECOND);

    size_t retired = follower.output.size();
    replace_file(file, section(FIRST, "name = \"Cellar freezer\"\nretired = true") + shed);
    kill(senders.pid, SIGHUP);
    ASSERT_TRUE(seen(live(topic(FIRST, "state"), ""), retired, 10000)) << follower.output;
    expect_removed(retained_all(), FIRST);
    ASSERT_TRUE(put(packet_now(FIRST, 2) + packet_now(SECOND, 2)));
    ASSERT_TRUE(seen("0\t" + topic(SECOND, "state") + "\t{\"RID\":\"" + hex(SECOND, 8) +
                         "\",\"packets\":2,",
                     retired, PROMPTLY_MS))
        << follower.output;
    size_t back = follower.output.size();
    EXPECT_EQ(published_of(follower.output, retired, FIRST, back), std::vector<std::string>{});
    std::string between = follower.output.substr(retired, back - retired);
    EXPECT_EQ(between.find("/quellbeam_" + NODE + "_" + hex(SECOND, 8) + "/"), std::string::npos)
        << "the unchanged sender's configs went again: " << between;

    replace_file(file, section(FIRST, "name = \"Chest freezer\"\nplace = \"Garage\"") +
                           section(SECOND, "name = \"Garden shed\"\nplace = \"Garden\""));
    kill(senders.pid, SIGHUP);
    ASSERT_TRUE(seen("0\t" + topic(FIRST, "state") + "\t{\"RID\"", back, 10000)) << follower.output;
    // The last of the second's configs, which go in the order of its entities.
    ASSERT_TRUE(seen("0\t" + config_topic("sensor", SECOND, "ad4") + "\t", back, PROMPTLY_MS))
        << follower.output;
    all = retained_all();
    expect_back(all, first_ids);
    expect_device(all, SECOND, "Garden shed", "Garden");
    EXPECT_EQ(unique_ids(all, SECOND), second_ids);
    end_run(back);
}
