// Records of quellbeam-decode: which console lines are packets, their time
// with the local offset, and the JSON and CSV forms.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <random>
#include <string>

#include "tools/capture/record.h"

// The packet of the manual page: LQI 120, RID 81020304, TMS 1234, PWR 3000.
static const char PACKET[] = "010203047881020304051234060BB800010F102030401B15";

static void set_zone(const char *zone) {
    setenv("TZ", zone, 1);
    tzset();
}

// Feeds text byte by byte and returns the lines that came out, each ended
// by "|"; the end of the input ends a last line without its line end.
static std::string lines_of(const std::string &text) {
    LINE_T line = {};
    std::string out;
    for (unsigned char c : text)
        if (line_add(&line, c)) out += std::string(line.text, line.length) + "|";
    if (line_end(&line)) out += std::string(line.text, line.length) + "|";
    return out;
}

TEST(RecordLines, SplitAtLineFeedsWithoutTheirCarriageReturn) {
    // An empty line is a line; the end of the input after a line end is none.
    EXPECT_EQ(lines_of("a\nbc\r\n\nd"), "a|bc||d|");
    EXPECT_EQ(lines_of("\n\r\n\n"), "|||");
    EXPECT_EQ(lines_of("a\n"), "a|");
    EXPECT_EQ(lines_of(""), "");
    EXPECT_EQ(lines_of("x\r\r\n"), "x\r|");
    // NUL bytes and others are kept as they are.
    EXPECT_EQ(lines_of(std::string("\0\x1a\xff\n", 4)), std::string("\0\x1a\xff|", 4));
}

// The same with line_take, given the text in blocks of the same size.
static std::string lines_in_blocks(const std::string &text, size_t block) {
    LINE_T line = {};
    std::string out;
    for (size_t at = 0; at < text.size(); at += block) {
        size_t size = std::min(block, text.size() - at);
        for (size_t taken = 0; taken < size;) {
            bool ended = false;
            taken += line_take(&line, text.data() + at + taken, size - taken, &ended);
            if (ended) out += std::string(line.text, line.length) + "|";
        }
    }
    if (line_end(&line)) out += std::string(line.text, line.length) + "|";
    return out;
}

TEST(RecordLines, BlocksGiveTheLinesThatBytesGive) {
    const std::string LONG(LINE_CAPACITY, 'x');
    const std::string text = std::string("a\nbc\r\n\n\0\x1a\xff\nx\r\r\n", 15) + LONG + "\n" +
                             LONG + "\r\n" + LONG + "y\n" + LONG + "y\r\n" + LONG.substr(1) +
                             "\r\n" + std::string(10000, 'z') + "\r\n\r\nlast";
    std::string expected = lines_of(text);
    ASSERT_NE(expected.find(LONG + "|"), std::string::npos) << "no line of full capacity";
    for (size_t block : {1, 2, 3, 7, 64, 79, 80, 81, 82, 4096, 100000})
        EXPECT_EQ(lines_in_blocks(text, block), expected) << "blocks of " << block;
}

TEST(RecordLines, AnOverlongLineIsCountedNotKept) {
    LINE_T line = {};
    for (int i = 0; i < 10000; i++)
        ASSERT_FALSE(line_add(&line, 'A'));
    ASSERT_TRUE(line_add(&line, '\n'));
    EXPECT_EQ(line.length, (size_t)LINE_CAPACITY + 1);
    // The next line is whole again.
    for (char c : std::string("ok"))
        line_add(&line, c);
    ASSERT_TRUE(line_add(&line, '\n'));
    EXPECT_EQ(std::string(line.text, line.length), "ok");
}

// The same lines, lengths included, from bytes in pieces of any size: short
// lines, empty lines, CR LF, lines around LINE_CAPACITY and far longer.
TEST(RecordLines, TakingBytesInPiecesIsAddingThemOneByOne) {
    std::mt19937 random(9);
    for (int round = 0; round < 200; round++) {
        std::string text;
        while (text.size() < 4 * LINE_CAPACITY) {
            static const size_t LENGTHS[] = {
                0, 1, 70, LINE_CAPACITY - 1, LINE_CAPACITY, LINE_CAPACITY + 1, 3 * LINE_CAPACITY};
            size_t length = LENGTHS[random() % 7];
            for (size_t i = 0; i < length; i++)
                text += (char)(random() % 3 ? 'A' + random() % 26 : random() % 256);
            text += random() % 4 ? "\n" : "\r\n";
        }
        LINE_T line = {};
        std::string out;
        for (size_t at = 0; at < text.size();) {
            bool ended;
            size_t taken =
                line_take(&line, text.data() + at, 1 + random() % 600 % (text.size() - at), &ended);
            at += taken;
            if (ended) out += std::to_string(line.length) + ":" + line.text + "|";
        }
        if (line_end(&line)) out += std::to_string(line.length) + ":" + line.text + "|";
        LINE_T one = {};
        std::string expected;
        for (unsigned char c : text)
            if (line_add(&one, c)) expected += std::to_string(one.length) + ":" + one.text + "|";
        if (line_end(&one)) expected += std::to_string(one.length) + ":" + one.text + "|";
        ASSERT_EQ(out, expected) << "round " << round;
    }
}

TEST(RecordTime, LocalTimeWithItsOffset) {
    static const struct {
        const char *zone, *stamp, *iso;
    } CASES[] = {
        {"Europe/Berlin", "2026-12-22 05:24:07", "2026-12-22T05:24:07+01:00"},
        {"Europe/Berlin", "2026-07-01 12:00:00", "2026-07-01T12:00:00+02:00"},
        {"UTC", "2026-12-22 05:24:07", "2026-12-22T05:24:07+00:00"},
        {"America/St_Johns", "2026-12-22 23:59:59", "2026-12-22T23:59:59-03:30"},
        {"Asia/Kathmandu", "2000-02-29 00:00:00", "2000-02-29T00:00:00+05:45"},
        // A POSIX rule needs no time zone files.
        {"CET-1CEST,M3.5.0,M10.5.0/3", "2026-03-29 03:30:00", "2026-03-29T03:30:00+02:00"},
    };
    for (const auto &c : CASES) {
        set_zone(c.zone);
        char iso[ISO_TIME_SIZE];
        ASSERT_TRUE(iso_time(iso, sizeof iso, c.stamp)) << c.zone << " " << c.stamp;
        EXPECT_STREQ(iso, c.iso) << c.zone;
    }
    set_zone("UTC");
}

// Each stamp as the C library converts it alone, second by second across
// both changes of summer time, one zone after another within the same
// minutes: the minute that iso_time keeps must not carry over.
TEST(RecordTime, EverySecondAsTheLibraryConvertsItAlone) {
    static const char *const ZONES[] = {"Europe/Berlin", "UTC", "America/St_Johns"};
    static const char *const DAYS[] = {"2026-03-29", "2026-10-25"};
    for (const char *day : DAYS)
        for (int hour = 1; hour <= 3; hour++)
            for (int second = 0; second < 3600; second += 7)
                for (const char *zone : ZONES) {
                    set_zone(zone);
                    char stamp[32], iso[ISO_TIME_SIZE], expected[64];
                    snprintf(stamp, sizeof stamp, "%s %02d:%02d:%02d", day, hour, second / 60,
                             second % 60);
                    struct tm local = {};
                    sscanf(stamp, "%d-%d-%d %d:%d:%d", &local.tm_year, &local.tm_mon,
                           &local.tm_mday, &local.tm_hour, &local.tm_min, &local.tm_sec);
                    local.tm_year -= 1900;
                    local.tm_mon -= 1;
                    local.tm_isdst = -1;
                    time_t when = mktime(&local);
                    long offset = (long)(timegm(&local) - when);
                    snprintf(expected, sizeof expected,
                             "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
                             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                             local.tm_sec, offset < 0 ? '-' : '+', labs(offset) / 3600,
                             labs(offset) / 60 % 60);
                    ASSERT_TRUE(iso_time(iso, sizeof iso, stamp)) << zone << " " << stamp;
                    ASSERT_STREQ(iso, expected) << zone << " " << stamp;
                }
    set_zone("UTC");
}

TEST(RecordTime, StampsThatAreNoTime) {
    set_zone("UTC");
    for (const char *stamp : {"2026-13-01 00:00:00", "2026-12-00 00:00:00", "2026-12-22 24:00:00",
                              "2026-12-22 05:60:07", "2026-12-22T05:24:07", "2026-12-22 5:24:07",
                              "abcd-12-22 05:24:07", "", "2026-12-22"}) {
        char iso[ISO_TIME_SIZE];
        EXPECT_FALSE(iso_time(iso, sizeof iso, stamp)) << stamp;
        EXPECT_STREQ(iso, "") << stamp;
    }
}

static bool echo_of(const std::string &text, ECHO_T *echo) {
    LINE_T line = {};
    for (unsigned char c : text + "\n")
        if (line_add(&line, c)) return read_echo(&line, echo);
    return false;
}

TEST(RecordEcho, OnlyTheEchoOfAValidPacketIsARecord) {
    set_zone("UTC");
    std::string stamp = "[2026-12-22 05:24:07] ";
    std::string lower = PACKET;
    for (char &c : lower)
        c = (char)tolower((unsigned char)c);
    static const struct {
        std::string line;
        bool packet;
    } CASES[] = {
        {stamp + PACKET, true},
        {stamp + PACKET + "\r", true},                             // a Windows console
        {stamp + lower, true},                                     // as the receiver sent it
        {stamp + std::string(PACKET).substr(0, 46) + "16", false}, // check-sum 01
        {stamp + std::string(PACKET).substr(0, 47), false},
        {stamp + PACKET + "0", false},
        {stamp + "[ERROR] invalid check-sum = 01", false},
        {stamp + "system(\"echo\") = 0", false},
        {"LID = 01", false},
        {PACKET, false},
        {" " + stamp + PACKET, false},
        {"[2026-12-22 05:24:07]  " + std::string(PACKET).substr(1), false},
        {"[2026-12-22 25:24:07] " + std::string(PACKET), false},
        {"{2026-12-22 05:24:07} " + std::string(PACKET), false},
        // The monitor's digit pairs follow strtol, which takes "-1" as FF
        // and "0x" as 0; such lines pass there, never here: only lines of
        // hex digits are taken, so that no other console line can pass.
        {stamp + "-1" + std::string(PACKET).substr(2, 44) + "16", false},
        {stamp + std::string(48, '0'), true},
    };
    for (const auto &c : CASES) {
        ECHO_T echo;
        EXPECT_EQ(echo_of(c.line, &echo), c.packet) << c.line;
    }
}

TEST(RecordEcho, TimeAndPacketOfTheEcho) {
    set_zone("Europe/Berlin");
    ECHO_T echo;
    ASSERT_TRUE(echo_of(std::string("[2026-12-22 05:24:07] ") + PACKET, &echo));
    EXPECT_STREQ(echo.time, "2026-12-22T05:24:07+01:00");
    // Packed fields, copied out before they are compared by reference.
    uint32_t rid = echo.packet.RID;
    uint16_t pwr = echo.packet.PWR;
    EXPECT_EQ(rid, 0x81020304u);
    EXPECT_EQ(pwr, 3000);
    set_zone("UTC");
}

static std::string record_of(RECORD_FORM form, const char *digits) {
    ECHO_T echo = {"2026-12-22T05:24:07+01:00", {}};
    EXPECT_EQ(decode(digits, &echo.packet), 0) << digits;
    char buffer[RECORD_SIZE];
    int length = format_record(buffer, sizeof buffer, form, &echo);
    return std::string(buffer, (size_t)(length > 0 ? length : 0));
}

static std::string header_of(RECORD_FORM form) {
    char buffer[RECORD_SIZE];
    int length = format_header(buffer, sizeof buffer, form);
    return std::string(buffer, (size_t)length);
}

// The values are those of the dump of the same packet in the manual page.
TEST(RecordForm, JsonObjectWithHexTextsAndNumbers) {
    EXPECT_EQ(record_of(FORM_JSON, PACKET),
              "{\"TIM\":\"2026-12-22T05:24:07+01:00\",\"LID\":\"01\",\"CMD\":\"02\","
              "\"IDE\":\"03\",\"PVE\":\"04\",\"LQI\":120,\"DBM\":-56,\"RID\":\"81020304\","
              "\"RNM\":\"05\",\"TMS\":\"1234\",\"CNT\":\"06\",\"PWR\":3000,\"DI\":\"01\","
              "\"DIM\":\"0F\",\"AD1\":268,\"AD2\":520,\"AD3\":772,\"AD4\":1024}\n");
    EXPECT_EQ(header_of(FORM_JSON), "");
}

TEST(RecordForm, CsvRowUnderItsHeader) {
    EXPECT_EQ(header_of(FORM_CSV),
              "TIM,LID,CMD,IDE,PVE,LQI,DBM,RID,RNM,TMS,CNT,PWR,DI,DIM,AD1,AD2,AD3,AD4\n");
    EXPECT_EQ(record_of(FORM_CSV, PACKET), "2026-12-22T05:24:07+01:00,01,02,03,04,120,-56,"
                                           "81020304,05,1234,06,3000,01,0F,268,520,772,1024\n");
    // The widest values: every byte FF but the sum, and LQI 0 for DBM -98.
    EXPECT_EQ(record_of(FORM_CSV, "FFFFFFFF00FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF16"),
              "2026-12-22T05:24:07+01:00,FF,FF,FF,FF,0,-98,FFFFFFFF,FF,FFFF,FF,65535,FF,FF,"
              "4092,4092,4092,4092\n");
}

TEST(RecordForm, NothingWhenTheBufferIsTooSmall) {
    ECHO_T echo = {"2026-12-22T05:24:07+01:00", {}};
    char buffer[64];
    EXPECT_EQ(format_record(buffer, sizeof buffer, FORM_JSON, &echo), 0);
    EXPECT_EQ(format_header(buffer, 10, FORM_CSV), 0);
    EXPECT_EQ(format_record(buffer, 0, FORM_CSV, &echo), 0);
}
