// quellbeam-senders.exe -mqtt under Wine against mosquitto on Linux: a
// sender's state and availability and the bridge's state retained as the
// Linux build keeps them, and the bridge offline at the end of the input.
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <string>

#include "wine_mqtt.h"
#include "wine_record.h"

static const std::string NODE = "wine";
static const std::string ROOT = "quellbeam/" + NODE + "/";

TEST_F(WineBroker, SendersPublishTheirStateFromWindows) {
    RUN_T &subscriber = subscribe(ROOT + "#", ROOT + "probe");
    RUN_T &senders =
        start_exe(QUELLBEAM_SENDERS_EXE, {"-mqtt", url(), "-node", NODE, "-no-discovery", "-json"});
    ASSERT_TRUE(read_until(subscriber, ROOT + "bridge/state online\n", WINE_MQTT_MS))
        << subscriber.output << senders.errors;
    std::string record = decode_record_at(time(NULL));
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
