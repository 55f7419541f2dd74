// The programs' MQTT link on Windows, under Wine, against mosquitto on
// Linux: libmosquitto built into the .exe, driven from the programs' own
// wait for standard input and the broker's socket. mqtt_probe.exe, a
// Windows program of the tests, publishes the lines of its standard input
// and prints the messages of its subscription.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "wine_mqtt.h"

static const std::string OUT = "quellbeam/wine/out";
static const std::string IN = "quellbeam/wine/in";

class WineMqtt : public WineBroker {
  protected:
    // mqtt_probe.exe on the broker, once the broker has accepted it.
    RUN_T &connected_probe() {
        RUN_T &probe_run = start_exe(QUELLBEAM_MQTT_PROBE_EXE, {url(), OUT, IN});
        EXPECT_TRUE(read_until(probe_run, "connected\r\n", WINE_MQTT_MS))
            << probe_run.output << probe_run.errors;
        return probe_run;
    }

    // A message published on Linux reaches the probe's subscription.
    bool takes_messages(RUN_T &probe_run) {
        return probe(broker, IN, [&](int timeout_ms) {
            return read_until(probe_run, IN + " " + PROBE + "\r\n", timeout_ms);
        });
    }
};

TEST_F(WineMqtt, PublishesStandardInputAndTakesItsSubscription) {
    RUN_T &subscriber = subscribe(OUT, OUT);
    RUN_T &probe_run = connected_probe();
    ASSERT_TRUE(takes_messages(probe_run)) << probe_run.output;
    std::string lines = "first line\r\nsecond line\r\n";
    ASSERT_EQ(write(probe_run.in, lines.data(), lines.size()), (ssize_t)lines.size());
    ASSERT_TRUE(read_until(subscriber, OUT + " second line\n")) << subscriber.output;
    EXPECT_NE(subscriber.output.find(OUT + " first line\n" + OUT + " second line\n"),
              std::string::npos)
        << subscriber.output;
    // The end of the input: what was published has left, and the probe ends
    // as the programs do.
    close_input(probe_run);
    ASSERT_TRUE(wait_exit(probe_run, WINE_MQTT_MS));
    EXPECT_EQ(exit_status(probe_run), 0);
    EXPECT_EQ(probe_run.errors, "");
}

// Nothing but the wait while standard input and the broker are quiet, as the
// monitor's own wait on a silent line; a message still comes through after.
TEST_F(WineMqtt, AQuietLinkCostsNoCpu) {
    RUN_T &probe_run = connected_probe();
    ASSERT_TRUE(takes_messages(probe_run)) << probe_run.output;
    double before = process_cpu_seconds(probe_run.pid);
    usleep(3000 * 1000);
    EXPECT_LT(process_cpu_seconds(probe_run.pid) - before, 0.1);
    EXPECT_EQ(waitpid(probe_run.pid, &probe_run.status, WNOHANG), 0) << probe_run.errors;
    probe_run.output.clear();
    EXPECT_TRUE(takes_messages(probe_run)) << probe_run.output;
}
