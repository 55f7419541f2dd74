/*
 * Drives notify with a chosen clock, so that no test waits in real time. A valid packet fed
 * through the fixture raises the global packets and sets monitor.last_time; once the interval has
 * passed since then, notify runs the shell command or, without one, prints a message. After a
 * command both values are back at zero, which closes the burst. The monitor reads its options
 * through the pointer given at its start, so a test may change them between calls.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "app/notify.h"
#include "app/receive.h"
#include "monitor_state.h"
#include "text/expand.h"

// 2023-11-14 22:13:20 UTC
static const int64_t T0 = 1700000000;
// T0 as text, 22 characters with the closing space; it matches only because the fixture sets the
// time zone to UTC.
static const std::string STAMP = "[2023-11-14 22:13:20] ";

// PWR 3000 mV, LQI 120.
static const std::string GOOD = ":010203047881020304051234060BB800010F102030401B15\r\n";

class Notify : public MonitorState {
  protected:
    void SetUp() override {
        MonitorState::SetUp();
        options.shell = "echo PKT=${PKT}";
    }
    void packet_at(int64_t now) {
        feed(GOOD, now);
    }
    std::string time_out_at(int64_t now) {
        return capture_output([&] { notify(&monitor, now); });
    }
};

TEST_F(Notify, OneNotificationPerBurstAfterTheInterval) {
    // The fifth packet, i = 4, lands on T0 itself, and the 15 seconds count from it, not from the
    // first at T0 - 40.
    for (int i = 0; i < 5; i++)
        packet_at(T0 - 40 + 10 * i);
    ASSERT_EQ(monitor.last_time, T0);
    EXPECT_EQ(time_out_at(T0 + 14), "");
    EXPECT_EQ(packets, 5);
    EXPECT_EQ(time_out_at(T0 + 15), "PKT=5\n" + STAMP + "system(\"echo PKT=5\") = 0\n");
    EXPECT_EQ(packets, 0);
    EXPECT_EQ(monitor.last_time, 0);
    // The unary plus makes a copy, since a packed field can't be bound to the reference that
    // EXPECT_EQ takes.
    EXPECT_EQ(+monitor.last_packet.PWR, 3000);
    // A last_time of 0 means that no burst is waiting; otherwise a clock this far past 0 would
    // fire again.
    EXPECT_EQ(time_out_at(T0 + 30), "");
    // The next packet opens a new burst that counts from 1.
    packet_at(T0 + 40);
    EXPECT_EQ(time_out_at(T0 + 55), "PKT=1\n[2023-11-14 22:14:00] system(\"echo PKT=1\") = 0\n");
    // The expansion is logged, stamped with the last packet's time.
    EXPECT_EQ(read_file(ACTIVITY_LOG), STAMP + "echo PKT=5\n[2023-11-14 22:14:00] echo PKT=1\n");
}

// The burst fires when now - last_time >= interval: -1 >= -1 does, -1 >= 0 does not, though as an
// unsigned number the difference would be huge and pass.
TEST_F(Notify, IntervalIsASigned64BitComparison) {
    struct {
        int32_t interval;
        int64_t after;
        bool fires;
    } cases[] = {
        {0, 0, true},          {-5, 0, true},   {INT32_MIN, 0, true},
        {INT32_MAX, 1, false}, {15, 14, false}, {15, 15, true},
        {1, -1, false},        {0, -1, false},  {-1, -1, true},
    };
    for (const auto &c : cases) {
        options.interval = c.interval;
        options.shell = "true";
        packet_at(T0);
        std::string out = time_out_at(T0 + c.after);
        EXPECT_EQ(!out.empty(), c.fires) << c.interval << " " << c.after;
        // Cases that don't fire leave their burst open, so it is closed by hand before the next.
        packets = 0;
        monitor.last_time = 0;
    }
}

TEST_F(Notify, BadLinesAloneNeverNotify) {
    // With interval 0 either line would fire if it counted, but one is too short and the other's
    // 24 bytes of 0x11 add up to 0x198, whose low byte is not 0.
    options.interval = 0;
    capture_output([&] {
        for (unsigned char byte : std::string(":ABC\r\n:" + std::string(48, '1') + "\r\n"))
            take_byte(&monitor, byte, T0);
    });
    EXPECT_EQ(time_out_at(T0 + 100), "");
}

TEST_F(Notify, CommandStatusIsTheExitStatus) {
    struct {
        const char *command;
        int status;
    } cases[] = {
        {"exit 3", 3},
        {"true", 0},
        {"", 0},
        {"kill -TERM $$", 128 + 15},
        {"no-such-command-anywhere 2>/dev/null", 127},
    };
    // Each pass needs a new packet, as the notification before it closed the burst.
    options.interval = 0;
    for (const auto &c : cases) {
        options.shell = c.command;
        packet_at(T0);
        EXPECT_EQ(time_out_at(T0),
                  STAMP + "system(\"" + c.command + "\") = " + std::to_string(c.status) + "\n");
    }
}

TEST_F(Notify, CommandTooLongForTheBufferIsNotRun) {
    options.interval = 0;
    // 1023 characters exactly still runs.
    std::string fits = "touch ran; : " + std::string(1023 - 13, 'x');
    options.shell = fits.c_str();
    packet_at(T0);
    EXPECT_EQ(time_out_at(T0), STAMP + "system(\"" + fits + "\") = 0\n");
    ASSERT_EQ(unlink("ran"), 0);

    // The 13 characters before ${TIM} and the 1010 after it already make 1023, so any text put in
    // its place goes over the limit.
    std::string too_long = "touch ran; : ${TIM}" + std::string(1010, 'x');
    options.shell = too_long.c_str();
    packet_at(T0);
    EXPECT_EQ(time_out_at(T0), STAMP + "[ERROR] system(): command longer than 1023 characters\n");
    EXPECT_NE(access("ran", F_OK), 0) << "a cut command ran";
    EXPECT_EQ(packets, 0);
    std::string log = read_file(ACTIVITY_LOG);
    EXPECT_EQ(log.substr(log.size() - 5), "xxxx\n");
    // The command that was not run is logged too, cut to 1023 characters: 2 * (22 + 1023 + 1) =
    // 2092 bytes.
    EXPECT_EQ(log.size(), 2 * (STAMP.size() + 1023 + 1));
}

TEST_F(Notify, MessageGoesToTheConsoleWithoutADisplay) {
    options.shell = nullptr;
    options.title = "Front door";
    options.interval = 0;
    const char *display = getenv("DISPLAY");
    // Copied first, because the pointer from getenv need not stay valid after unsetenv.
    std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    packet_at(T0);
    EXPECT_EQ(time_out_at(T0 + 1),
              STAMP + "Front door: [2023-11-14 22:13:20] 3000 mV, 120 (-56 dBm)\n");
    EXPECT_EQ(read_file(ACTIVITY_LOG), STAMP + "[2023-11-14 22:13:20] 3000 mV, 120 (-56 dBm)\n");
    if (display) setenv("DISPLAY", saved.c_str(), 1);
}
