// What Home Assistant makes of quellbeam-senders -mqtt, against a real
// mosquitto: the order of a sender's state and availability as it falls
// silent and comes back, the flags that a silent sender keeps, and the
// devices' link to the page of -http.
#include "senders_mqtt_fixture.h"

using namespace senders_mqtt;

// A sender whose battery is low goes silent and comes back: each change of
// its availability comes after its state of that moment, so that nothing
// shows the state before it, and every state says low; while it is
// silent, its battery low reads the state's "low" and needs the bridge
// alone, so that a dead sender's low battery shows.
TEST_F(SendersMqtt, ALowSenderSilentAndBackHasItsStateBeforeEachAvailability) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    follow();
    start_senders({"-silent", "2"});
    size_t mark = follower.output.size();
    ASSERT_TRUE(put(echo_of(now_s(), TEST_PACKET_T{FIRST, 1, 0x78, 2100})));
    const std::string online = live(topic(FIRST, "availability"), "online");
    const std::string offline = live(topic(FIRST, "availability"), "offline");
    const std::string state = "0\t" + topic(FIRST, "state") + "\t";
    ASSERT_TRUE(seen(online, mark, PROMPTLY_MS)) << follower.output;
    EXPECT_LT(line_at(follower.output, state, mark), line_at(follower.output, online, mark))
        << follower.output;

    mark = follower.output.size();
    ASSERT_TRUE(seen(offline, mark, 3000 + PROMPTLY_MS)) << follower.output;
    EXPECT_LT(line_at(follower.output, state + "{\"RID\"", mark),
              line_at(follower.output, offline, mark))
        << follower.output;
    std::string silent = retained_one(topic(FIRST, "state"));
    EXPECT_EQ(json_text(silent, "state"), "silent") << silent;
    EXPECT_EQ(json_text(silent, "low"), "true") << silent;
    RETAINED_T all = retained_all();
    std::string battery = config_topic("binary_sensor", FIRST, "battery_low");
    EXPECT_NE(config_text(all, battery, "/value_template").find("value_json.low "),
              std::string::npos);
    EXPECT_EQ(config_text(all, battery, "/availability/0/topic"), ROOT + "bridge/state");
    EXPECT_EQ(config_text(all, battery, "/availability/1/topic"), "(none)");

    mark = follower.output.size();
    ASSERT_TRUE(put(echo_of(now_s(), TEST_PACKET_T{FIRST, 2, 0x78, 2100})));
    ASSERT_TRUE(seen(online, mark, PROMPTLY_MS)) << follower.output;
    size_t back =
        line_at(follower.output, state + "{\"RID\":\"" + hex(FIRST, 8) + "\",\"packets\":2,", mark);
    EXPECT_LT(back, line_at(follower.output, online, mark)) << follower.output;

    // Every state that went says low: the flag never read off.
    int states = 0;
    for (const std::string &line : lines_of(follower.output)) {
        if (line.compare(0, state.size(), state) != 0) continue;
        states++;
        EXPECT_EQ(json_text(line.substr(state.size()), "low"), "true") << line;
    }
    EXPECT_GE(states, 3) << follower.output;
    std::vector<std::string> faults = discovery_faults(retained_all());
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults[0];
}

// With -http, every device links to the page, at the address of -http.
TEST_F(SendersMqtt, WithHttpEveryDeviceLinksToThePage) {
    broker = start_broker(dir);
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    follow();
    int port = free_port();
    start_senders({"-http", "127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(put(packet_now(FIRST, 1)));
    expect_appeared(FIRST, 0);
    RETAINED_T all = retained_all();
    std::string page = "http://127.0.0.1:" + std::to_string(port) + "/";
    EXPECT_EQ(config_text(all, config_topic("sensor", FIRST, "state"), "/device/configuration_url"),
              page);
    EXPECT_EQ(config_text(all, TOTAL_SENDERS, "/device/configuration_url"), page);
    std::vector<std::string> faults = discovery_faults(all);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults[0];
    close_input(senders);
    ASSERT_TRUE(wait_exit(senders, 10000));
    EXPECT_EQ(exit_status(senders), 0) << senders.errors;
}
