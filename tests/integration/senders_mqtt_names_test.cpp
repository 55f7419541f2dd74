// What Home Assistant makes of the owner's senders file (-senders-file)
// through quellbeam-senders -mqtt, against a real mosquitto: each device
// named and placed as the file says, "Sender <RID>" without a rule; a
// retired sender removed from the broker, configs, state and availability,
// and nothing more of it while it is retired; and, across restarts with
// -state, a sender retired after it was published removed, and brought
// back under its new name with the same ids when it is no longer retired.
#include <fstream>
#include <set>

#include "senders_mqtt_fixture.h"

using namespace senders_mqtt;

static void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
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

// Lines of the subscriber's output after its first from bytes that carry
// something of the sender rid: its state, availability or a config, not
// emptied.
static std::vector<std::string> published_of(const std::string &output, size_t from, uint32_t rid) {
    std::vector<std::string> lines;
    for (const std::string &line : lines_of(output.substr(from))) {
        bool of_rid =
            line.find(ROOT + hex(rid, 8) + "/") != std::string::npos ||
            line.find("/quellbeam_" + NODE + "_" + hex(rid, 8) + "/") != std::string::npos;
        if (of_rid && line.back() != '\t') lines.push_back(line);
    }
    return lines;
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
    EXPECT_EQ(configs_of(all, THIRD), 0);
    EXPECT_EQ(all.count(topic(THIRD, "state")), 0u);
    EXPECT_EQ(all.count(topic(THIRD, "availability")), 0u);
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
    all = retained_all();
    EXPECT_EQ(configs_of(all, FIRST), 0);
    EXPECT_EQ(all.count(topic(FIRST, "state")), 0u);
    EXPECT_EQ(all.count(topic(FIRST, "availability")), 0u);
    ASSERT_TRUE(put(packet_now(FIRST, 2)));
    end_run(mark);
    EXPECT_EQ(published_of(follower.output, mark, FIRST), std::vector<std::string>{});

    write_file(file, section(FIRST, "name = \"Chest freezer\"\nplace = \"Garage\""));
    mark = follower.output.size();
    start_senders(args);
    ASSERT_TRUE(seen("0\t" + topic(FIRST, "state") + "\t{\"RID\"", mark, 10000)) << follower.output;
    all = retained_all();
    expect_device(all, FIRST, "Chest freezer", "Garage");
    EXPECT_EQ(unique_ids(all, FIRST), ids);
    EXPECT_EQ(json_text(all[topic(FIRST, "state")], "packets"), "2");
    EXPECT_EQ(all[topic(FIRST, "availability")], "online");
    std::vector<std::string> faults = discovery_faults(all);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults[0];
    end_run(mark);
}
