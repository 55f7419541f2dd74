// quellbeam-senders.exe -mqtt under Wine against mosquitto on Linux: a
// sender's state and availability and the bridge's state retained as the
// Linux build keeps them, and the bridge offline at the end of the input.
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <string>

#include "wine_mqtt.h"

static const std::string NODE = "wine";
static const std::string ROOT = "quellbeam/" + NODE + "/";

// A record of quellbeam-decode heard now, as the receiver of another box
// would publish it.
static std::string record_now() {
    time_t now = time(NULL);
    struct tm utc;
    char iso[32];
    gmtime_r(&now, &utc);
    strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
    return std::string("{\"TIM\":\"") + iso +
           "\",\"LID\":\"01\",\"CMD\":\"02\",\"IDE\":\"03\",\"PVE\":\"04\",\"LQI\":120,"
           "\"DBM\":-56,\"RID\":\"81020307\",\"RNM\":\"05\",\"TMS\":\"1234\",\"CNT\":\"06\","
           "\"PWR\":3000,\"DI\":\"01\",\"DIM\":\"0F\",\"AD1\":268,\"AD2\":520,\"AD3\":772,"
           "\"AD4\":1024}\r\n";
}

TEST_F(WineBroker, SendersPublishTheirStateFromWindows) {
    RUN_T &subscriber = subscribe(ROOT + "#", ROOT + "probe");
    RUN_T &senders =
        start_exe(QUELLBEAM_SENDERS_EXE, {"-mqtt", url(), "-node", NODE, "-no-discovery", "-json"});
    ASSERT_TRUE(read_until(subscriber, ROOT + "bridge/state online\n", WINE_MQTT_MS))
        << subscriber.output << senders.errors;
    std::string record = record_now();
    ASSERT_EQ(write(senders.in, record.data(), record.size()), (ssize_t)record.size());
    ASSERT_TRUE(read_until(subscriber, ROOT + "81020307/availability online\n", WINE_MQTT_MS))
        << subscriber.output << senders.errors;
    ASSERT_TRUE(read_until(subscriber, ROOT + "81020307/state {\"RID\":\"81020307\",\"packets\":1,",
                           WINE_MQTT_MS))
        << subscriber.output;
    // The end of the input: the last word of the bridge is offline, and the
    // -json table the same sender.
    close_input(senders);
    ASSERT_TRUE(read_until(subscriber, ROOT + "bridge/state offline\n", WINE_MQTT_MS))
        << subscriber.output << senders.errors;
    ASSERT_TRUE(wait_exit(senders, WINE_MQTT_MS));
    EXPECT_EQ(exit_status(senders), 0) << senders.errors;
    EXPECT_NE(senders.output.find("{\"RID\":\"81020307\",\"packets\":1,"), std::string::npos)
        << senders.output;
    EXPECT_EQ(senders.errors, "");
}
