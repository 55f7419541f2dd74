#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "app/receive.h"
#include "text/output.h"

// 2023-11-14 22:13:20 UTC
static const int64_t T0 = 1700000000;

// A valid packet: LQI 0x78, RID 81020304, TMS 1234, PWR 3000 mV.
static const char GOOD[] = "010203047881020304051234060BB800010F102030401B15";

class Receive : public ::testing::Test {
  protected:
    OPTIONS_T options = {};
    MONITOR_T monitor;

    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        options.title = "quellbeam";
        options.interval = 15;
        monitor_start(&monitor, &options);
    }

    // Feeds the stream at time now and returns what went to standard output.
    std::string feed(const std::string &stream, int64_t now) {
        fflush(stdout);
        int saved = dup(STDOUT_FILENO);
        FILE *file = tmpfile();
        dup2(fileno(file), STDOUT_FILENO);
        for (unsigned char byte : stream)
            take_byte(&monitor, byte, now);
        output_flush();
        dup2(saved, STDOUT_FILENO);
        close(saved);
        std::string text;
        rewind(file);
        for (int c; (c = fgetc(file)) != EOF;)
            text += (char)c;
        fclose(file);
        return text;
    }
};

TEST_F(Receive, GoodPacketIsEchoedKeptAndCounted) {
    ASSERT_EQ(sizeof GOOD - 1, 48u);
    EXPECT_EQ(feed(std::string(":") + GOOD + "\r\n", T0),
              std::string("[2023-11-14 22:13:20] ") + GOOD + "\n");
    EXPECT_EQ(packets, 1);
    EXPECT_EQ(monitor.last_time, T0);
    EXPECT_EQ(+monitor.last_packet.PWR, 3000);
    EXPECT_EQ(+monitor.last_packet.RID, 0x81020304u);
    feed(std::string(":") + GOOD + "\r\n", T0 + 3);
    EXPECT_EQ(packets, 2);
    EXPECT_EQ(monitor.last_time, T0 + 3);
}

TEST_F(Receive, BadLinesCostOnlyTheirLine) {
    feed(std::string(":") + GOOD + "\r\n", T0);
    const QUELLBEAM_T kept = monitor.last_packet;

    std::string bad_sum = GOOD;
    bad_sum[47] = '6'; // sum becomes 0x01
    std::string out = feed(":" + bad_sum + "\r\n:ABC\r\n:\r\n:" + std::string(300, 'F') + "\r\n" +
                               ":" + std::string(255, '0') + "\n",
                           T0 + 5);
    EXPECT_EQ(out, "[2023-11-14 22:13:25] " + bad_sum + "\n" +
                       "[2023-11-14 22:13:25] [ERROR] invalid check-sum = 01\n"
                       "[2023-11-14 22:13:25] ABC\n"
                       "[2023-11-14 22:13:25] [ERROR] invalid packet length = 3\n"
                       "[2023-11-14 22:13:25] \n"
                       "[2023-11-14 22:13:25] [ERROR] invalid packet length = 0\n"
                       "[2023-11-14 22:13:25] [ERROR] invalid packet length = 256\n"
                       "[2023-11-14 22:13:25] " +
                       std::string(255, '0') +
                       "\n"
                       "[2023-11-14 22:13:25] [ERROR] invalid packet length = 255\n");
    EXPECT_EQ(packets, 1);
    EXPECT_EQ(monitor.last_time, T0);
    EXPECT_EQ(memcmp(&monitor.last_packet, &kept, sizeof kept), 0);
}

TEST_F(Receive, LineSpanningSeveralReadsIsOneLine) {
    std::string line = std::string(":") + GOOD + "\r";
    EXPECT_EQ(feed(line.substr(0, 20), T0), "");
    EXPECT_EQ(feed(line.substr(20), T0 + 4), std::string("[2023-11-14 22:13:24] ") + GOOD + "\n");
    EXPECT_EQ(packets, 1);
    EXPECT_EQ(monitor.last_time, T0 + 4);
}
