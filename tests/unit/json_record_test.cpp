// quellbeam-decode's JSON records read back by quellbeam-senders: every
// record that format_record writes gives its packet again; a record in
// another layout is read alike; anything that no record can be is refused.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tools/capture/json_record.h"
#include "tools/capture/record.h"

static const std::string RECORD =
    "{\"TIM\":\"2026-12-22T05:24:07+01:00\",\"LID\":\"01\",\"CMD\":\"02\",\"IDE\":\"03\","
    "\"PVE\":\"04\",\"LQI\":120,\"DBM\":-56,\"RID\":\"81020304\",\"RNM\":\"05\",\"TMS\":\"1234\","
    "\"CNT\":\"06\",\"PWR\":3000,\"DI\":\"01\",\"DIM\":\"0F\",\"AD1\":268,\"AD2\":520,\"AD3\":772,"
    "\"AD4\":1024}";

static std::string json_of(const ECHO_T &echo) {
    char buffer[RECORD_SIZE];
    int length = format_record(buffer, sizeof buffer, FORM_JSON, &echo);
    return std::string(buffer, (size_t)(length > 0 ? length - 1 : 0)); // without its line end
}

static bool read(const std::string &text, ECHO_T *echo) {
    return read_json_record(text.data(), text.size(), echo);
}

TEST(JsonRecord, EveryRecordGivesItsPacketAgain) {
    std::mt19937 random(3);
    for (int i = 0; i < 2000; i++) {
        ECHO_T echo = {"2026-12-22T05:24:07-03:30", {}};
        unsigned char *bytes = (unsigned char *)&echo.packet;
        for (size_t b = 0; b < sizeof echo.packet; b++)
            bytes[b] = (unsigned char)random();
        if (i == 0) memset(bytes, 0xFF, sizeof echo.packet);
        echo.packet.reserved = 0; // no field shows it
        std::string text = json_of(echo);
        ECHO_T again;
        ASSERT_TRUE(read(text, &again)) << text;
        EXPECT_STREQ(again.time, echo.time);
        EXPECT_EQ(json_of(again), text);
        echo.packet.checksum = again.packet.checksum = 0; // nor this
        EXPECT_EQ(memcmp(&again.packet, &echo.packet, sizeof echo.packet), 0) << text;
    }
}

TEST(JsonRecord, AnotherLayoutIsReadAlike) {
    ECHO_T expected, echo;
    ASSERT_TRUE(read(RECORD, &expected));
    for (const std::string &text : std::vector<std::string>{
             "{ \"AD4\" : 1024, \"AD3\":772,\"AD2\":520,\"AD1\":268,\"DIM\":\"0f\",\"DI\":\"01\","
             "\"PWR\":3000,\"CNT\":\"06\",\"TMS\":\"1234\",\"RNM\":\"05\",\"RID\":\"81020304\","
             "\"LQI\":120,\"PVE\":\"04\",\"IDE\":\"03\",\"CMD\":\"02\",\"LID\":\"01\","
             "\"TIM\":\"2026-12-22T05:24:07+01:00\" }\r",
             RECORD.substr(0, RECORD.size() - 1) + ",\"site\":\"north\",\"DBM\":0}",
         }) {
        ASSERT_TRUE(read(text, &echo)) << text;
        EXPECT_EQ(json_of(echo), json_of(expected));
    }
}

static std::string with(const std::string &from, const std::string &to) {
    std::string text = RECORD;
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(JsonRecord, WhatNoRecordCanBeIsRefused) {
    for (const std::string &text : std::vector<std::string>{
             with(",\"AD4\":1024", ""),
             with("\"81020304\"", "\"8102030\""),
             with("\"81020304\"", "\"8102030G\""),
             with("\"LQI\":120", "\"LQI\":256"),
             with("\"LQI\":120", "\"LQI\":-1"),
             with("\"AD1\":268", "\"AD1\":270"),
             with("\"AD1\":268", "\"AD1\":4096"),
             with("\"PWR\":3000", "\"PWR\":\"3000\""),
             with("\"LID\":\"01\"", "\"LID\":1"),
             with("\"PWR\":3000", "\"PWR\":3000.5"),
             with("\"PWR\":3000", "\"PWR\":"),
             with("2026-12-22T05:24:07+01:00", "2026-12-22 05:24:07"),
             with("2026-12-22T05:24:07+01:00", "2026-12-22T05:24:07"),
             with("2026-12-22T05:24:07+01:00", "2026-13-22T05:24:07+01:00"),
             with("\"05\"", "\"0\\u0035\""),
             with("}", ",}"),
             RECORD + "x",
             RECORD.substr(0, RECORD.size() - 1),
             RECORD.substr(0, 100),
             "[" + RECORD + "]",
             "{}",
             "",
         }) {
        ECHO_T echo;
        EXPECT_FALSE(read(text, &echo)) << text;
    }
}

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
        int64_t seconds = -1;
        EXPECT_TRUE(iso_seconds(c.iso, &seconds)) << c.iso;
        EXPECT_EQ(seconds, c.seconds) << c.iso;
    }
    for (const char *iso :
         {"2026-12-22T05:24:07", "2026-12-22T05:24:07Z", "2026-12-22 05:24:07+01:00",
          "2026-12-22T05:24:07+01:00x", "2026-00-22T05:24:07+01:00", "2026-12-22T24:00:00+01:00",
          "2026-12-22T05:24:07*01:00", ""}) {
        int64_t seconds;
        EXPECT_FALSE(iso_seconds(iso, &seconds)) << iso;
    }
}
