// quellbeam-senders -mqtt against a real mosquitto: what a subscriber such
// as Home Assistant finds retained and when, and what the program does when
// the broker goes away, refuses the login or never answers.
#include "senders_mqtt_fixture.h"

using namespace senders_mqtt;

namespace {

TEST_F(SendersMqtt, AFirstPacketBringsConfigsStateAndOnlineRetained) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    follow();
    start_senders({});
    ASSERT_TRUE(seen(live(ROOT + "bridge/state", "online"), 0, 10000)) << follower.output;
    size_t mark = follower.output.size();
    ASSERT_TRUE(put(packet_now(FIRST, 1)));
    expect_appeared(FIRST, mark);

    // Retained, as a subscriber that comes later (Home Assistant at its
    // start) finds them.
    EXPECT_EQ(retained_one(ROOT + "bridge/state"), ROOT + "bridge/state\tonline");
    EXPECT_EQ(retained_one(topic(FIRST, "availability")),
              topic(FIRST, "availability") + "\tonline");
    std::string state = retained_one(topic(FIRST, "state"));
    EXPECT_EQ(json_text(state, "packets"), "1") << state;
    EXPECT_EQ(json_text(state, "state"), "ok") << state;
    RETAINED_T all = retained_all();
    EXPECT_GE(configs_of(all, FIRST), 8);
    std::vector<std::string> faults = discovery_faults(all);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults[0];
    // The devices as Home Assistant lists them: a sender's RID as its
    // serial number, no page without -http; the senders known, a measurement.
    std::string voltage = config_topic("sensor", FIRST, "supply_voltage");
    EXPECT_EQ(config_text(all, voltage, "/device/serial_number"), hex(FIRST, 8));
    EXPECT_EQ(config_text(all, voltage, "/device/configuration_url"), "(none)");
    EXPECT_EQ(config_text(all, TOTAL_SENDERS, "/device/configuration_url"), "(none)");
    EXPECT_EQ(config_text(all, TOTAL_SENDERS, "/state_class"), "measurement");
    EXPECT_EQ(config_text(all, config_topic("binary_sensor", FIRST, "link_weak"), "/device_class"),
              "problem");
    EXPECT_EQ(
        config_text(all, config_topic("sensor", FIRST, "battery_low_in"), "/unit_of_measurement"),
        "d");

    // A clean end says offline, retained.
    close_input(senders);
    ASSERT_TRUE(wait_exit(senders, 10000));
    EXPECT_EQ(exit_status(senders), 0) << senders.errors;
    EXPECT_EQ(retained_one(ROOT + "bridge/state"), ROOT + "bridge/state\toffline");
}

TEST_F(SendersMqtt, ASilentSenderTurnsOfflineByItsRuleAndOnlineWithItsNextPacket) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    follow();
    start_senders({"-silent", "2"});
    size_t mark = follower.output.size();
    int64_t heard = now_s();
    ASSERT_TRUE(put(echo_of(heard, TEST_PACKET_T{FIRST, 1, 0x78, 3000})));
    ASSERT_TRUE(seen(live(topic(FIRST, "availability"), "online"), mark, PROMPTLY_MS))
        << follower.output;

    // Silent once its age passes 2 s: from the second heard + 3 on, and
    // offline within 1 s of it.
    mark = follower.output.size();
    auto rule = steady_clock::now() + std::chrono::seconds(heard + 3 - now_s());
    ASSERT_TRUE(
        seen(live(topic(FIRST, "availability"), "offline"), mark, ms_until(rule) + PROMPTLY_MS))
        << follower.output;
    EXPECT_GE(now_s(), heard + 3) << "offline before the rule";
    EXPECT_TRUE(seen("\"state\":\"silent\",", mark, PROMPTLY_MS)) << follower.output;

    mark = follower.output.size();
    ASSERT_TRUE(put(packet_now(FIRST, 2)));
    EXPECT_TRUE(seen(live(topic(FIRST, "availability"), "online"), mark, PROMPTLY_MS))
        << follower.output;
    EXPECT_TRUE(seen("\"packets\":2,", mark, PROMPTLY_MS)) << follower.output;
}

TEST_F(SendersMqtt, AKilledProgramLeavesTheBridgeOfflineByItsWill) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    follow();
    start_senders({});
    ASSERT_TRUE(put(packet_now(FIRST, 1)));
    ASSERT_TRUE(seen(live(topic(FIRST, "availability"), "online"), 0, 10000)) << follower.output;
    size_t mark = follower.output.size();
    kill(senders.pid, SIGKILL);
    EXPECT_TRUE(seen(live(ROOT + "bridge/state", "offline"), mark, 10000)) << follower.output;
    EXPECT_EQ(retained_one(ROOT + "bridge/state"), ROOT + "bridge/state\toffline");
}

TEST_F(SendersMqtt, HomeAssistantOnlineBringsEveryConfigAndStateAgain) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    follow();
    start_senders({});
    ASSERT_TRUE(put(packet_now(FIRST, 1) + packet_now(SECOND, 1)));
    expect_appeared(SECOND, 0);
    ASSERT_TRUE(seen("\t" + topic(FIRST, "state") + "\t", 0, PROMPTLY_MS));

    size_t mark = follower.output.size();
    std::vector<std::string> args = client_args();
    args.insert(args.end(), {"-t", "homeassistant/status", "-m", "online"});
    RUN_T said = start_program("/usr/bin/mosquitto_pub", args);
    ASSERT_TRUE(wait_exit(said));
    for (uint32_t rid : {FIRST, SECOND}) {
        EXPECT_TRUE(seen("0\t" + topic(rid, "state") + "\t", mark, 3000)) << follower.output;
        EXPECT_TRUE(seen("_" + NODE + "_" + hex(rid, 8) + "/", mark, 3000)) << follower.output;
        EXPECT_TRUE(seen(live(topic(rid, "availability"), "online"), mark, 3000));
    }
}

TEST_F(SendersMqtt, ABrokerAwayForTenSecondsNeverHoldsTheInputAndGetsTheStateAgain) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    follow();
    start_senders({"-json"});
    ASSERT_EQ(fcntl(senders.in, F_SETFL, O_NONBLOCK), 0);
    int64_t lines = 2;
    ASSERT_TRUE(put(packet_now(FIRST, 1) + packet_now(SECOND, 1)));
    ASSERT_TRUE(seen("\t" + topic(SECOND, "state") + "\t", 0, 10000)) << follower.output;
    int port = broker.port;
    stop(follower);
    stop(broker.run);

    // Ten seconds of packets and of lines beyond a pipe's buffer, each
    // taken at once.
    std::string filler;
    for (int i = 0; i < 100; i++)
        filler += "a line that is none of the monitor's, to fill the pipe\n";
    auto end = steady_clock::now() + std::chrono::seconds(10);
    uint16_t tms = 2;
    while (ms_until(end) > 0) {
        ASSERT_TRUE(put(filler + packet_now(FIRST, tms++))) << "the program stopped reading";
        lines += 101;
        usleep(50 * 1000); // the pace of a busy receiver
    }

    BROKER_SETTINGS_T same;
    same.port = port;
    broker = start_broker(dir, same);
    ASSERT_EQ(broker.port, port) << "mosquitto did not start again";
    follow();
    // The wrapper tries again within 16 s of the loss.
    EXPECT_TRUE(seen("\t" + ROOT + "bridge/state\tonline", 0, 30000)) << follower.output;
    EXPECT_TRUE(seen("\t" + topic(FIRST, "state") + "\t{\"RID\":\"" + hex(FIRST, 8) +
                         "\",\"packets\":" + std::to_string(tms - 1) + ",",
                     0, 30000))
        << follower.output;
    // The broker kept nothing: what it holds now was all sent again.
    RETAINED_T all = retained_all();
    EXPECT_GE(configs_of(all, FIRST), 8);
    EXPECT_EQ(configs_of(all, FIRST), configs_of(all, SECOND));
    EXPECT_EQ(all[topic(SECOND, "availability")], "online");
    std::vector<std::string> faults = discovery_faults(all);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults[0];

    close_input(senders);
    ASSERT_TRUE(wait_exit(senders, 10000));
    EXPECT_EQ(exit_status(senders), 0) << senders.errors;
    std::vector<std::string> json = lines_of(senders.output);
    ASSERT_EQ(json.size(), 3u) << senders.output;
    EXPECT_EQ(json_text(json[2], "lines"), std::to_string(lines));
    EXPECT_NE(senders.errors.find("connection lost"), std::string::npos) << senders.errors;
    EXPECT_NE(senders.errors.find("connected again"), std::string::npos) << senders.errors;
    // What the broker holds is what -json shows at the end.
    EXPECT_EQ(retained_one(topic(FIRST, "state")), topic(FIRST, "state") + "\t" + json[0]);
    EXPECT_EQ(retained_one(topic(SECOND, "state")), topic(SECOND, "state") + "\t" + json[1]);
}

// A login refused, by the password of the environment or of a file; and
// one taken.
TEST_F(SendersMqtt, AWrongPasswordEndsWithTheReasonAndStatusTwo) {
    BROKER_SETTINGS_T login;
    login.user = "house";
    login.password = "right horse battery";
    broker = start_broker(dir, login);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    std::string file = dir + "/password";
    FILE *written = fopen(file.c_str(), "w");
    ASSERT_NE(written, nullptr);
    fputs("wrong\n", written);
    fclose(written);
    std::string user_url = "mqtt://house@127.0.0.1:" + std::to_string(broker.port);

    struct CASE_T {
        std::vector<std::string> args;
        std::vector<std::string> env;
    };
    const CASE_T cases[] = {
        {{"-mqtt", user_url}, {"TZ=UTC", "QUELLBEAM_MQTT_PASSWORD=wrong"}},
        {{"-mqtt", user_url, "-mqtt-password-file", file},
         {"TZ=UTC", "QUELLBEAM_MQTT_PASSWORD=" + login.password}},
    };
    for (const CASE_T &c : cases) {
        RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, c.args, dir, c.env, true);
        EXPECT_TRUE(wait_exit(run, 10000)) << "it went on with the input open";
        EXPECT_EQ(exit_status(run), 2);
        EXPECT_NE(run.errors.find("refused the login"), std::string::npos) << run.errors;
        stop(run);
    }

    RUN_T right = start_program(QUELLBEAM_SENDERS_BINARY, {"-mqtt", user_url, "-node", NODE}, dir,
                                {"TZ=UTC", "QUELLBEAM_MQTT_PASSWORD=" + login.password}, true);
    std::vector<std::string> args = client_args();
    args.insert(args.end(), {"-u", "house", "-P", login.password, "-t", ROOT + "bridge/state", "-C",
                             "1", "-W", "10"});
    RUN_T seen_online = start_program("/usr/bin/mosquitto_sub", args);
    EXPECT_TRUE(wait_exit(seen_online, 12000));
    EXPECT_EQ(seen_online.output, "online\n") << right.errors;
    stop(right);
}

TEST_F(SendersMqtt, ABrokerThatNeverAnswersLeavesTheReadingAlone) {
    // A listener that takes connections and never says a word.
    listener = listening(&broker.port, 4);
    ASSERT_GE(listener, 0);

    start_senders({"-json"});
    ASSERT_EQ(fcntl(senders.in, F_SETFL, O_NONBLOCK), 0);
    for (uint16_t tms = 1; tms <= 3; tms++)
        ASSERT_TRUE(put(packet_now(FIRST, tms) + packet_now(SECOND, tms)));
    // The end waits a while for a broker that never came.
    close_input(senders);
    ASSERT_TRUE(wait_exit(senders, 30000));
    EXPECT_EQ(exit_status(senders), 0) << senders.errors;
    std::vector<std::string> json = lines_of(senders.output);
    ASSERT_EQ(json.size(), 3u) << senders.output;
    EXPECT_EQ(json_text(json[0], "packets"), "3");
    EXPECT_EQ(json_text(json[1], "packets"), "3");
    EXPECT_EQ(json_text(json[2], "lines"), "6");
}

// -only keeps the others out of every form; -mqtt-after keeps a sender out
// of MQTT until its n-th packet.
TEST_F(SendersMqtt, OnlyTheSendersNamedAppearAndFromTheirNthPacket) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    follow();
    start_senders({"-only", hex(FIRST, 8) + "," + hex(THIRD, 8), "-mqtt-after", "2"});
    ASSERT_TRUE(put(packet_now(FIRST, 1) + packet_now(SECOND, 1) + packet_now(THIRD, 1) +
                    packet_now(SECOND, 2) + packet_now(THIRD, 2)));
    expect_appeared(THIRD, 0);
    // Taken after FIRST's first packet: had that brought FIRST, it would be here.
    EXPECT_EQ(follower.output.find(hex(FIRST, 8)), std::string::npos) << follower.output;
    size_t mark = follower.output.size();
    ASSERT_TRUE(put(packet_now(FIRST, 2)));
    expect_appeared(FIRST, mark);

    close_input(senders);
    ASSERT_TRUE(wait_exit(senders, 10000));
    ASSERT_TRUE(seen(live(ROOT + "bridge/state", "offline"), 0, 10000));
    EXPECT_EQ(follower.output.find(hex(SECOND, 8)), std::string::npos) << follower.output;
    EXPECT_NE(senders.output.find(hex(FIRST, 8)), std::string::npos) << senders.output;
    EXPECT_NE(senders.output.find(hex(THIRD, 8)), std::string::npos) << senders.output;
    EXPECT_EQ(senders.output.find(hex(SECOND, 8)), std::string::npos) << senders.output;
}

TEST_F(SendersMqtt, TlsWithTheCaOfTheTest) {
    BROKER_SETTINGS_T tls;
    tls.tls = true;
    broker = start_broker(dir, tls);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start with TLS";
    follow();
    start_senders({"-mqtt-ca", broker.ca});
    ASSERT_TRUE(put(packet_now(FIRST, 1)));
    expect_appeared(FIRST, 0);
}

} // namespace

// The senders of a saved state (-state) are in MQTT from the first second
// of the next run, heard or not: one that fell silent meanwhile "offline",
// one still within its silence "online".
TEST_F(SendersMqtt, SendersOfASavedStateAppearAtTheStart) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    std::string state = dir + "/state";
    RUN_T saved = run_with_input(
        QUELLBEAM_SENDERS_BINARY, {"-state", state, "-silent", "60"},
        echo_of(now_s() - 90, TEST_PACKET_T{FIRST, 1, 0x78, 3000}) + packet_now(SECOND, 1), UTC);
    ASSERT_EQ(exit_status(saved), 0) << saved.errors;
    follow();
    start_senders({"-state", state, "-silent", "60"});
    EXPECT_TRUE(seen(live(topic(FIRST, "availability"), "offline"), 0, 10000)) << follower.output;
    EXPECT_TRUE(seen(live(topic(SECOND, "availability"), "online"), 0, 10000)) << follower.output;
    std::string first = retained_one(topic(FIRST, "state"));
    EXPECT_EQ(json_text(first, "state"), "silent") << first;
    EXPECT_EQ(json_text(first, "packets"), "1") << first;
    close_input(senders);
    ASSERT_TRUE(wait_exit(senders, 10000));
    EXPECT_EQ(exit_status(senders), 0) << senders.errors;
}

// A fleet full of RIDs heard once, two days before, and a real sender
// heard now: it takes the place of the oldest of them, whose retained
// configs, availability and state are emptied, which removes them from the
// broker; the others' stay.
TEST_F(SendersMqtt, ASenderLetGoForANewOneLeavesNothingRetained) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    start_senders({});
    const uint32_t OLDEST = 0x90000000, NEXT = 0x90000001;
    std::string flood;
    for (uint32_t i = 0; i < 1024; i++)
        flood += echo_of(now_s() - 2 * 86400 + i, TEST_PACKET_T{OLDEST + i, 1, 0x78, 3000});
    ASSERT_TRUE(put(flood));
    auto retained_soon = [this](const std::string &topic) {
        for (int tries = 0; tries < 3; tries++)
            if (!retained_one(topic).empty()) return true;
        return false;
    };
    ASSERT_TRUE(retained_soon(topic(OLDEST, "state"))) << senders.errors;
    ASSERT_TRUE(put(packet_now(FIRST, 1)));
    ASSERT_TRUE(retained_soon(topic(FIRST, "state"))) << "the real sender is not in MQTT";
    // Of these three senders only: the broker sends a subscriber a
    // thousand senders' messages no faster than a test should wait.
    RETAINED_T all;
    for (uint32_t rid : {OLDEST, NEXT, FIRST})
        for (const auto &message :
             retained_all({"homeassistant/+/quellbeam_" + NODE + "_" + hex(rid, 8) + "/+/config",
                           ROOT + hex(rid, 8) + "/#"}))
            all.insert(message);
    EXPECT_EQ(configs_of(all, OLDEST), 0);
    EXPECT_EQ(all.count(topic(OLDEST, "state")), 0u);
    EXPECT_EQ(all.count(topic(OLDEST, "availability")), 0u);
    EXPECT_GT(configs_of(all, NEXT), 0);
    EXPECT_EQ(configs_of(all, FIRST), configs_of(all, NEXT));
    EXPECT_EQ(all.count(topic(FIRST, "availability")), 1u);
    close_input(senders);
    ASSERT_TRUE(wait_exit(senders, 30000));
    EXPECT_EQ(exit_status(senders), 0) << senders.errors;
}
