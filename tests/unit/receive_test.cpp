/*
 * Feeds raw bytes to the receiver and checks the console text, the activity log and the monitor's
 * state. A colon opens a line and a control or non-ASCII byte ends it; the line is then echoed
 * unless it is overlong, and its length and check-sum are tested. Only a valid packet reaches
 * last_packet, last_time and the global packets. State carries over from one feed to the next
 * within a test, and monitor_start begins it anew.
 */
#include <gtest/gtest.h>

#include <ctype.h>
#include <stdint.h>

#include <string>

#include "app/receive.h"
#include "monitor_state.h"
#include "text/expand.h"

// 2023-11-14 22:13:20 UTC
static const int64_t T0 = 1700000000;

// A valid packet: LQI 0x78, RID 81020304, TMS 1234, PWR 3000 mV.
static const char GOOD[] = "010203047881020304051234060BB800010F102030401B15";

using Receive = MonitorState;

TEST_F(Receive, GoodPacketIsEchoedKeptAndCounted) {
    // 48 digits are 24 bytes, the one length accepted here; the sum of those bytes is 0x300, and
    // its low byte of 0 makes the packet valid.
    ASSERT_EQ(sizeof GOOD - 1, 48u);
    // The carriage return already ends the line; the line feed after it falls outside any line, so
    // no empty line is reported.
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
    // Five bad lines in turn: wrong sum, 3 digits, none, 300 and 255. A line of 255 is still
    // echoed whole, while anything longer is reported as 256 without an echo.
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
    // Still T0 and not T0 + 5: a bad line must not put off the notification that counts from the
    // last good packet.
    EXPECT_EQ(monitor.last_time, T0);
    // Compares the whole packet, so a line that fails its check-sum may not leave even part of
    // itself in last_packet.
    EXPECT_EQ(memcmp(&monitor.last_packet, &kept, sizeof kept), 0);
}

TEST_F(Receive, LineSpanningSeveralReadsIsOneLine) {
    std::string line = std::string(":") + GOOD + "\r";
    EXPECT_EQ(feed(line.substr(0, 20), T0), "");
    // The stamp is the time of the byte that ends the line, T0 + 4, not of the one that opened it.
    EXPECT_EQ(feed(line.substr(20), T0 + 4), std::string("[2023-11-14 22:13:24] ") + GOOD + "\n");
    EXPECT_EQ(packets, 1);
    EXPECT_EQ(monitor.last_time, T0 + 4);
}

// The whole of a read at once, as the receive loop takes it: lines within a
// read, across reads, overlong and of every length near the limit, ended by
// every kind of byte that ends one, with noise between them.
TEST_F(Receive, AReadsBytesAtOnceAreTakenAsOneByOne) {
    std::string lower = GOOD;
    for (char &c : lower)
        c = (char)tolower((unsigned char)c);
    std::string stream = std::string(":") + GOOD + "\r\nnoise:" + lower + "\n:" + GOOD + '\x80' +
                         ":" + GOOD + '\x1f' + ":ABC\r\n:\r\n::x:" + std::string(300, 'F') + "\r\n";
    // These lengths lie around the limit of 255 and around twice that, where a copy by blocks
    // could lose count; the 0xFF bytes after each line are noise to be skipped.
    for (int length : {253, 254, 255, 256, 257, 510, 511, 512})
        stream += ":" + std::string((size_t)length, '0') + "\n" + std::string(5, '\xff');
    // Ends inside a line, so that the unfinished frame can be compared as well as the output.
    stream += ":" + std::string(GOOD).substr(0, 30);
    monitor_start(&monitor, &options);
    const std::string expected = feed(stream, T0);
    const FRAME_T frame = monitor.frame;
    const int32_t counted = packets;
    ASSERT_NE(expected.find("invalid packet length = 256"), std::string::npos);
    for (size_t read_size : {1, 2, 3, 7, 48, 49, 50, 51, 255, 256, 257, 4096}) {
        // This must set packets back to zero too, or the counts would add up from one read size to
        // the next.
        monitor_start(&monitor, &options);
        // A packet line takes 49 bytes with its colon and 51 with CR LF, so sizes 48 to 51 cut
        // near its end; 4096 takes the whole stream of 3416 bytes in one read.
        EXPECT_EQ(feed_in_reads(stream, T0, read_size), expected) << "reads of " << read_size;
        EXPECT_EQ(packets, counted) << "reads of " << read_size;
        EXPECT_EQ(monitor.frame.in_line, frame.in_line) << "reads of " << read_size;
        ASSERT_EQ(monitor.frame.length, frame.length) << "reads of " << read_size;
        // Only the first length characters are compared, as the rest of the buffer is not part of
        // the line.
        EXPECT_EQ(std::string(monitor.frame.line, (size_t)frame.length),
                  std::string(frame.line, (size_t)frame.length));
    }
}

TEST_F(Receive, DumpListsEveryFieldAfterTheEcho) {
    options.dump = true;
    std::string out = feed(std::string(":") + GOOD + "\r\n", T0);
    // Each AD value joins its own byte with two bits of the shared byte 1B, AD1 taking the lowest
    // pair, and counts in steps of 4 mV: AD1 is (0x10 * 4 + 3) * 4 = 268, AD4 is (0x40 * 4 + 0) *
    // 4 = 1024.
    EXPECT_EQ(out, std::string("[2023-11-14 22:13:20] ") + GOOD + "\n" +
                       "LID = 01\nCMD = 02\nIDE = 03\nPVE = 04\nLQI = 120 (-56 dBm)\n"
                       "RID = 81020304\nRNM = 05\nTMS = 1234\nCNT = 06\nPWR = 3000 mV\n"
                       "DI  = 01\nDIM = 0F\nAD1 = 268 mV\nAD2 = 520 mV\nAD3 = 772 mV\n"
                       "AD4 = 1024 mV\n");
    std::string log = read_file(ACTIVITY_LOG);
    // A log entry is the stamp of 22 characters, the text of 8 and two line feeds, 32 in all; the
    // console shows the same field without stamp or blank line.
    EXPECT_EQ(log.substr(0, 32), "[2023-11-14 22:13:20] LID = 01\n\n");
    size_t entries = 0;
    for (size_t at = 0; (at = log.find("[2023-11-14 22:13:20] ", at)) != std::string::npos; at++)
        entries++;
    // One entry for each of the 16 fields; the echo itself is not logged.
    EXPECT_EQ(entries, 16u);
    // Bad lines are never dumped.
    std::string bad = GOOD;
    bad[47] = '6';
    EXPECT_EQ(feed(":" + bad + "\r:ABC\r", T0), "[2023-11-14 22:13:20] " + bad +
                                                    "\n[2023-11-14 22:13:20] [ERROR] invalid "
                                                    "check-sum = 01\n[2023-11-14 22:13:20] ABC\n"
                                                    "[2023-11-14 22:13:20] [ERROR] invalid packet "
                                                    "length = 3\n");
    // The log is unchanged, so echoes and errors of bad lines go to the console alone.
    EXPECT_EQ(read_file(ACTIVITY_LOG), log);
}

TEST_F(Receive, CountStopsAtItsLargestValue) {
    // One below the limit: the first packet reaches INT32_MAX and the second must leave it there,
    // since one more step would overflow a signed number.
    packets = INT32_MAX - 1;
    feed(std::string(":") + GOOD + "\r\n:" + GOOD + "\r\n", T0);
    EXPECT_EQ(packets, INT32_MAX);
    EXPECT_EQ(monitor.last_time, T0);
}
