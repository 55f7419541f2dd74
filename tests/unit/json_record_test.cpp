// quellbeam-decode's JSON records read back by quellbeam-senders: every
// record that format_record writes gives its packet again; a record in
// another layout is read alike, and other names with any value are passed
// over; anything else that begins as a JSON object is refused.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tools/capture/json_record.h"
#include "tools/capture/record.h"

// A complete record to vary. Its numbers obey the fields' rules: the AD values are multiples of 4,
// and DBM -56 is what LQI 120 gives.
static const std::string RECORD =
    "{\"TIM\":\"2026-12-22T05:24:07+01:00\",\"LID\":\"01\",\"CMD\":\"02\",\"IDE\":\"03\","
    "\"PVE\":\"04\",\"LQI\":120,\"DBM\":-56,\"RID\":\"81020304\",\"RNM\":\"05\",\"TMS\":\"1234\","
    "\"CNT\":\"06\",\"PWR\":3000,\"DI\":\"01\",\"DIM\":\"0F\",\"AD1\":268,\"AD2\":520,\"AD3\":772,"
    "\"AD4\":1024}";

// The tests also use this to compare packets: two echoes with the same JSON agree in all that a
// record shows. A failed format gives an empty text, which no test takes for a record.
static std::string json_of(const ECHO_T &echo) {
    char buffer[RECORD_SIZE];
    int length = format_record(buffer, sizeof buffer, FORM_JSON, &echo);
    return std::string(buffer, (size_t)(length > 0 ? length - 1 : 0)); // without its line end
}

// The length goes along with the text, so a NUL inside it reaches the reader instead of ending the
// line early.
static JSON_LINE read_line(const std::string &text, ECHO_T *echo) {
    return read_json_record(text.data(), text.size(), echo);
}

static bool read(const std::string &text, ECHO_T *echo) {
    return read_line(text, echo) == JSON_RECORD;
}

TEST(JsonRecord, EveryRecordGivesItsPacketAgain) {
    std::mt19937 random(3);
    for (int i = 0; i < 2000; i++) {
        // An offset that is negative and not a whole hour must come back character for character.
        ECHO_T echo = {"2026-12-22T05:24:07-03:30", {}};
        unsigned char *bytes = (unsigned char *)&echo.packet;
        for (size_t b = 0; b < sizeof echo.packet; b++)
            bytes[b] = (unsigned char)random();
        // All bits set gives the unsigned fields their greatest values, which random bytes would
        // seldom do together.
        if (i == 0) memset(bytes, 0xFF, sizeof echo.packet);
        echo.packet.reserved = 0; // no field shows it
        std::string text = json_of(echo);
        ECHO_T again;
        ASSERT_TRUE(read(text, &again)) << text;
        EXPECT_STREQ(again.time, echo.time);
        EXPECT_EQ(json_of(again), text);
        echo.packet.checksum = again.packet.checksum = 0; // nor this
        // Comparing bytes covers the whole struct, so the reader must itself leave reserved at 0.
        // The checksum is cleared on both sides because a record does not carry it.
        EXPECT_EQ(memcmp(&again.packet, &echo.packet, sizeof echo.packet), 0) << text;
    }
}

// Replaces only the first match, so with(",", ...) alters one comma and leaves the others. If from
// is absent, replace() throws after the failed expectation, so a mistyped case cannot pass as an
// unchanged record.
static std::string with(const std::string &from, const std::string &to) {
    std::string text = RECORD;
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// The record with name and value added after its first field, or before it.
static std::string adding(const std::string &member, bool first = false) {
    // substr(1) drops the record's opening brace, which is written anew before the member. The
    // other branch puts the member between TIM and LID.
    return first ? "{" + member + "," + RECORD.substr(1)
                 : with(",\"LID\"", "," + member + ",\"LID\"");
}

// Every value that JSON allows, under a name that is no field, is passed over.
static const std::string OTHER_MEMBERS[] = {
    "\"receiver\":\"north\"",
    "\"receivers\":\"north\"",
    "\"" + std::string(300, 'n') + "\":1",
    "\"note\":\"" + std::string(32, 'v') + "\"",
    "\"note\":\"" + std::string(3000, 'v') + "\"",
    "\"note\":null",
    "\"note\":true",
    "\"note\":false",
    "\"note\":0.5",
    "\"note\":-12.25e-3",
    "\"note\":1E+300",
    "\"note\":-7",
    "\"note\":18446744073709551615",
    "\"note\":123456789012345678901234567890",
    "\"note\":{}",
    "\"note\":[]",
    "\"note\":{\"LID\":\"zz\",\"TIM\":null,\"a\":[1,{\"b\":[true,null,\"c\"]}]}",
    "\"note\":[[[[[[[[[[\"deep\"]]]]]]]]]]",
    "\"note\":" + std::string(1900, '[') + std::string(1900, ']'),
    "\"note\":\"q\\\"b\\\\s\\/f\\b\\f\\n\\r\\t\\u00e9\\ud83d\\ude00\\u0000\"",
    "\"n\\u00f6te\\n\":\"\xc3\xa9\xe2\x82\xac\"",
    "\"\":\"\"",
    "\"lid\":\"not a field: names are exact\"",
    "\"LIDS\":1",
    "\"note\":1,\"note\":2",
};

// A LID nested inside another value must not count as the record's own, and an unknown name may
// even come twice, though a field may not.
TEST(JsonRecord, OtherNamesWithAnyValueArePassedOver) {
    ECHO_T expected, echo;
    ASSERT_TRUE(read(RECORD, &expected));
    for (const std::string &member : OTHER_MEMBERS) {
        // Tries each member before any field has been read and again after TIM, since passing over
        // a value must not disturb what is already stored or still to come.
        for (bool first : {false, true}) {
            std::string text = adding(member, first);
            ASSERT_EQ(read_line(text, &echo), JSON_RECORD) << text;
            EXPECT_EQ(json_of(echo), json_of(expected)) << text;
        }
    }
    // As jq -c '. + {receiver:"north"}' tags them: at the end.
    std::string tagged = RECORD.substr(0, RECORD.size() - 1) + ",\"receiver\":\"north\"}";
    ASSERT_TRUE(read(tagged, &echo));
    EXPECT_EQ(json_of(echo), json_of(expected));
}

// What JSON holds equal is read alike: another order, blanks around every
// part, escapes for the characters of names and values, whole numbers
// written as fractions or with exponents.
TEST(JsonRecord, AnotherLayoutIsReadAlike) {
    ECHO_T expected, echo;
    ASSERT_TRUE(read(RECORD, &expected));
    for (const std::string &text : std::vector<std::string>{
             "{ \"AD4\" : 1024, \"AD3\":772,\"AD2\":520,\"AD1\":268,\"DIM\":\"0f\",\"DI\":\"01\","
             "\"PWR\":3000,\"CNT\":\"06\",\"TMS\":\"1234\",\"RNM\":\"05\",\"RID\":\"81020304\","
             "\"LQI\":120,\"PVE\":\"04\",\"IDE\":\"03\",\"CMD\":\"02\",\"LID\":\"01\","
             "\"TIM\":\"2026-12-22T05:24:07+01:00\" }\r",
             " \t\r" + RECORD + " \t\r ",
             "\n" + RECORD + "\n",
             with(",", " \t ,\r\n "),
             with(":", " : "),
             with("\"LQI\":120", "\r\n\"LQI\"\t:\t120\n"),
             with("\"05\"", "\"0\\u0035\""),
             with("\"RID\"", "\"\\u0052\\u0049D\""),
             with("\"81020304\"", "\"\\u00381020304\""),
             with("+01:00", "\\u002B01\\u003a00"),
             with("\"DIM\":\"0F\"", "\"DIM\":\"0\\u0046\""),
             with("\"PWR\":3000", "\"PWR\":3000.0"),
             with("\"PWR\":3000", "\"PWR\":3e3"),
             with("\"PWR\":3000", "\"PWR\":30000E-1"),
             with("\"LQI\":120", "\"LQI\":1.20e2"),
             with("\"AD1\":268", "\"AD1\":268.000"),
             with("\"DBM\":-56", "\"DBM\":\"-56\""),
             with("\"DBM\":-56,", ""),
         }) {
        ASSERT_EQ(read_line(text, &echo), JSON_RECORD) << text;
        // Writing the packet out again evens out the layouts: 0f returns as 0F, and a missing DBM
        // returns as -56, worked out from LQI.
        EXPECT_EQ(json_of(echo), json_of(expected)) << text;
    }
}

TEST(JsonRecord, WhatNoRecordCanBeIsRefused) {
    std::vector<std::string> refused = {
        // A field missing or out of its range.
        with(",\"AD4\":1024", ""),
        with("\"TIM\":\"2026-12-22T05:24:07+01:00\",", ""),
        with("\"81020304\"", "\"8102030\""),
        with("\"81020304\"", "\"8102030G\""),
        with("\"81020304\"", "\"810203040\""),
        with("\"LQI\":120", "\"LQI\":256"),
        with("\"LQI\":120", "\"LQI\":-1"),
        with("\"LQI\":120", "\"LQI\":120.5"),
        with("\"LQI\":120", "\"LQI\":1e400"),
        with("\"AD1\":268", "\"AD1\":270"),
        with("\"AD1\":268", "\"AD1\":4096"),
        with("\"PWR\":3000", "\"PWR\":65536"),
        with("\"PWR\":3000", "\"PWR\":18446744073709551615"),
        with("\"PWR\":3000", "\"PWR\":\"3000\""),
        with("\"PWR\":3000", "\"PWR\":3000.5"),
        with("\"PWR\":3000", "\"PWR\":null"),
        with("\"PWR\":3000", "\"PWR\":true"),
        with("\"PWR\":3000", "\"PWR\":[3000]"),
        with("\"PWR\":3000", "\"PWR\":{\"mV\":3000}"),
        with("\"LID\":\"01\"", "\"LID\":1"),
        with("\"LID\":\"01\"", "\"LID\":\"0\\u0000\""),
        with("\"LID\":\"01\"", "\"LID\":\" 01\""),
        with("2026-12-22T05:24:07+01:00", "2026-12-22 05:24:07"),
        with("2026-12-22T05:24:07+01:00", "2026-12-22T05:24:07"),
        with("2026-12-22T05:24:07+01:00", "2026-13-22T05:24:07+01:00"),
        with("2026-12-22T05:24:07+01:00", "2026-12-22T05:24:07+01:00\\u0000"),
        with("2026-12-22T05:24:07+01:00", std::string(40, '2')),
        with("\"TIM\":\"2026-12-22T05:24:07+01:00\"", "\"TIM\":1797913447"),
        // A field named twice, even with the same value.
        with("\"LQI\":120", "\"LQI\":120,\"LQI\":121"),
        with("\"LQI\":120", "\"LQI\":120,\"LQI\":120"),
        with("\"RNM\":\"05\"", "\"RNM\":\"05\",\"R\\u004EM\":\"05\""),
        adding("\"TIM\":\"2026-12-22T05:24:07+01:00\""),
        // Not JSON.
        with("}", ",}"),
        with(",\"LID\"", ",,\"LID\""),
        with("\"LQI\":120", "\"LQI\" 120"),
        with("\"LQI\":120", "'LQI':120"),
        with("\"LQI\":120", "LQI:120"),
        with("\"LQI\":120", "\"LQI\":0120"),
        with("\"LQI\":120", "\"LQI\":+120"),
        with("\"LQI\":120", "\"LQI\":NaN"),
        with("\"LQI\":120", "\"LQI\":120/*x*/"),
        with("\"05\"", "\"0\\x35\""),
        with("\"05\"", "\"0\\u35\""),
        with("\"05\"", "\"0\t5\""),
        adding("\"note\":tru"),
        adding("\"note\":[1,]"),
        adding("\"note\":{\"a\"}"),
        adding("\"note\":" + std::string(100, '[')),
        RECORD + "x",
        RECORD + RECORD,
        RECORD + ",",
        RECORD + std::string("\0", 1),
        RECORD + std::string("\0{}", 3),
        RECORD.substr(0, RECORD.size() - 1),
        RECORD.substr(0, 100),
        "{}",
        "{",
        " {\"x\":1}",
        "{\"receiver\":\"north\"}",
        // Longer than a line keeps, though a record.
        adding("\"note\":\"" + std::string(LINE_CAPACITY, 'v') + "\""),
    };
    for (const std::string &text : refused) {
        ECHO_T echo;
        // Checks for JSON_REFUSED itself, because read() would be false for JSON_NONE too. An
        // object without any field, such as {}, still counts as a refused record and not as some
        // other line.
        EXPECT_EQ(read_line(text, &echo), JSON_REFUSED) << text;
    }
}

// Only what begins as a JSON object is taken for a record.
TEST(JsonRecord, OtherLinesAreNoRecords) {
    // Only blank, tab, carriage return and line feed may come before the brace. A NUL, a form feed
    // or a no-break space (C2 A0 in UTF-8) makes it another line, and so does a brace that comes
    // later.
    for (const std::string &text : std::vector<std::string>{
             "", " \t\r", "[" + RECORD + "]", "x" + RECORD, "\"{\"", "[2026-12-22 05:24:07] {",
             std::string("\0", 1) + RECORD, "\f" + RECORD, "\xc2\xa0" + RECORD}) {
        ECHO_T echo;
        EXPECT_EQ(read_line(text, &echo), JSON_NONE) << text;
        EXPECT_FALSE(begins_as_object(text.data(), text.size())) << text;
    }
    // The brace is the fifth character, so this length just reaches it. Below, length 1 stops
    // short of the brace, which must then not be seen although it is there in memory.
    EXPECT_TRUE(begins_as_object(" \t\r\n{", 5));
    EXPECT_FALSE(begins_as_object(" {", 1));
}

// The offset is subtracted to reach UTC: 05:24:07+01:00 and 00:54:07-03:30 are both 04:24:07,
// hence the same seconds.
TEST(JsonRecord, TheSecondsOfATimeWithItsOffset) {
    static const struct {
        const char *iso;
        int64_t seconds;
    } CASES[] = {
        {"2026-12-22T05:24:07+01:00", 1797913447}, {"2026-12-22T04:24:07+00:00", 1797913447},
        {"2026-12-22T00:54:07-03:30", 1797913447}, {"1970-01-01T00:00:00+00:00", 0},
        {"2000-02-29T23:59:59+05:45", 951848099},
    };
    for (const auto &c : CASES) {
        // Starts at a value no case expects. With 0, the 1970 case would pass even if nothing were
        // stored.
        int64_t seconds = -1;
        EXPECT_TRUE(iso_seconds(c.iso, &seconds)) << c.iso;
        EXPECT_EQ(seconds, c.seconds) << c.iso;
    }
    // The offset must be written as a sign with hours and minutes: a missing one, a Z or another
    // sign is refused. So are a blank in place of the T, month 00, hour 24 and any character after
    // the offset.
    for (const char *iso :
         {"2026-12-22T05:24:07", "2026-12-22T05:24:07Z", "2026-12-22 05:24:07+01:00",
          "2026-12-22T05:24:07+01:00x", "2026-00-22T05:24:07+01:00", "2026-12-22T24:00:00+01:00",
          "2026-12-22T05:24:07*01:00", ""}) {
        int64_t seconds;
        EXPECT_FALSE(iso_seconds(iso, &seconds)) << iso;
    }
}
