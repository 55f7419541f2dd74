// The state file of quellbeam-senders -state and what it keeps of a
// sender's rhythm, since when, and its battery's trend: a file of an
// earlier run, with the sums of a trend over its whole capture and none of
// these, loads and has them made from its packets; a trend's bucket that no
// packets could make is refused; the longest line that a sender can have
// fits.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "state_text.h"
#include "test_packets.h"
#include "tools/senders/core/trend.h"
#include "tools/senders/out/state_fields.h"

static FLEET_T saved, loaded;

static const int64_t T0 = 1798000000;

static RECORDED record(FLEET_T *fleet, QUELLBEAM_T packet, int64_t time) {
    SENDER_T *sender;
    return fleet_record(fleet, &packet, time, "2026-12-23T04:26:40+00:00", &sender);
}

// element, count times, apart by commas.
static std::string repeated(const std::string &element, int count) {
    std::string all;
    for (int i = 0; i < count; i++)
        all += (i ? "," : "") + element;
    return all;
}

// A sender heard at T0, T0 + 10 and T0 + 20, as a run before the trend's
// window saved it: with the sums of its whole capture (doubles that only
// their shortest exact form gives back), without since when, its latest
// transmission, the new battery said, and its trend.
static std::string earlier_sender(void) {
    return "{\"rid\":\"81000300\",\"packets\":3,\"first_time\":1798000000,"
           "\"last_time\":1798000020,\"first\":\"2026-12-23T04:26:40+00:00\","
           "\"last\":\"2026-12-23T04:26:40+00:00\","
           "\"last_packet\":\"018100006481000300000002000BB85A0000100000000067\","
           "\"dbm_counts\":[" +
           repeated("0", 35) + ",3," + repeated("0", 54) +
           "],\"pwr_min\":3000,\"origin\":1798000000,\"sum_t\":30.0,\"sum_tt\":5e-324,"
           "\"sum_p\":1e300,\"sum_tp\":0.30000000000000004,\"silence_max\":10,\"gaps\":[10,10," +
           repeated("0", 62) +
           "],\"gap_count\":2,\"gap_next\":2,\"recent\":[[1798000000,0,100],"
           "[1798000010,1,100],[1798000020,2,100]," +
           repeated("[0,0,0]", 13) +
           "],\"recent_count\":3,\"recent_next\":3,\"said_silent\":false,"
           "\"said_low\":false,\"seen_last\":1798000020,\"low\":false,\"weak\":false,"
           "\"said_weak\":false,\"history\":[]}\n";
}

static std::string earlier_file(const std::string &sender) {
    return "quellbeam-senders state 1\n" + sender +
           "{\"lines\":3,\"packets\":3,\"duplicates\":0,\"checksum_errors\":0,"
           "\"length_errors\":0,\"turned_away\":0,\"known_lines\":3,\"refused_records\":0}\n";
}

static std::string replaced(std::string text, const std::string &from, const std::string &to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

static bool trend_empty(const TREND_T *trend) {
    return std::none_of(std::begin(trend->buckets), std::end(trend->buckets),
                        [](const TREND_BUCKET_T &bucket) { return bucket.packets > 0; });
}

// Its latest transmission begun at its latest packet, its battery and its
// being heard at its first, never low, weak or well again, no new battery
// said, and its trend begun anew at its next packet, whose gap is from the
// transmission before.
static void expect_made_from_packets(void) {
    ASSERT_EQ(loaded.count, 1);
    SENDER_T *sender = &loaded.senders[0];
    EXPECT_EQ(sender->transmission_start, T0 + 20);
    EXPECT_EQ(sender->heard_since, T0);
    EXPECT_EQ(sender->battery_since, T0);
    EXPECT_EQ(sender->low_since | sender->weak_since | sender->well_since, 0);
    EXPECT_EQ(loaded.marks[0].battery, 0);
    EXPECT_EQ(loaded.marks[0].heard, T0 + 20);
    EXPECT_TRUE(trend_empty(&sender->trend));
    SUMMARY_T summary;
    sender_summary(sender, T0 + 20, &loaded.limits, &summary);
    EXPECT_EQ(summary.since, T0);
    EXPECT_EQ(record(&loaded, packet_of(0x81000300, 3, 100, 2990), T0 + 40), KEPT);
    EXPECT_EQ(sender->gaps[2], 20);
    EXPECT_EQ(sender->trend.buckets[trend_place(T0 - T0 % TREND_BUCKET_SECONDS)].packets, 1);
}

// The rule of a field unknown holds for every name but those of the sums.
TEST(StateFile, AnEarlierRunsFileLoadsWithItsTimesAndTrendMadeFromItsPackets) {
    const std::string EARLIER = earlier_sender();
    const std::string SUMS = "\"origin\":1798000000,\"sum_t\":30.0,\"sum_tt\":5e-324,"
                             "\"sum_p\":1e300,\"sum_tp\":0.30000000000000004,";
    const struct {
        const char *what;
        std::string sender;
        bool taken;
    } CASES[] = {
        {"as an earlier run saved it", EARLIER, true},
        {"without the sums", replaced(EARLIER, SUMS, ""), true},
        {"a sum as text", replaced(EARLIER, "\"sum_t\":30.0", "\"sum_t\":\"30\""), false},
        {"a sum beyond any double", replaced(EARLIER, "\"sum_t\":30.0", "\"sum_t\":1e999"), false},
        {"a sum twice", replaced(EARLIER, "\"sum_t\":30.0", "\"sum_t\":30.0,\"sum_t\":30.0"),
         false},
        {"a sum of no run", replaced(EARLIER, "\"sum_t\":30.0", "\"sum_pp\":30.0"), false},
    };
    char why[512] = "";
    for (const auto &c : CASES) {
        EXPECT_EQ(parse_into(&loaded, earlier_file(c.sender), why, sizeof why), c.taken)
            << c.what << ": " << why;
        if (c.taken) expect_made_from_packets();
    }
    // Saved again, without the sums.
    ASSERT_TRUE(parse_into(&loaded, earlier_file(EARLIER), why, sizeof why)) << why;
    expect_made_from_packets();
    std::string text = saved_text(&loaded);
    EXPECT_EQ(text.find("\"sum_"), std::string::npos) << text;
    EXPECT_EQ(text.find("origin"), std::string::npos) << text;
    EXPECT_NE(text.find("\"transmission_start\":1798000040"), std::string::npos) << text;
}

static bool trend_held(const FLEET_T *fleet) {
    return !trend_empty(&fleet->senders[0].trend);
}

// 1797984000 is a multiple of 6 hours; a week later is the same place.
TEST(StateFile, ATrendsBucketThatNoPacketsCouldMakeIsRefused) {
    fleet_start(&saved);
    for (int i = 0; i < 3; i++)
        (void)record(&saved, packet_of(0x81000300, (uint16_t)i, 100, 3000), T0 + 10 * i);
    const std::string GOOD = "[1797984000,3,48030,768960500,9000,144090000,27000000]";
    const ELEMENTS_CASE_T CASES[] = {
        {"the bucket saved", GOOD, true},
        {"two buckets", GOOD + ",[1798005600,1,0,0,3000,0,9000000]", true},
        {"a start within a bucket", "[1797984001,3,48030,768960500,9000,144090000,27000000]",
         false},
        {"no packets", "[1797984000,0,0,0,0,0,0]", false},
        {"times before the bucket", "[1797984000,3,-1,768960500,9000,144090000,27000000]", false},
        {"squares below 0", "[1797984000,3,48030,-1,9000,144090000,27000000]", false},
        {"more PWR than its packets hold", "[1797984000,1,0,0,65536,0,0]", false},
        {"times beyond the bucket", "[1797984000,1,21600,0,3000,0,9000000]", false},
        {"a part too few", "[1797984000,3,48030,768960500,9000,144090000]", false},
        {"a part too many", GOOD.substr(0, GOOD.size() - 1) + ",0]", false},
        {"a number for a bucket", "1797984000", false},
        {"two buckets of one place, a week apart", GOOD + ",[1798588800,1,0,0,3000,0,9000000]",
         false},
    };
    check_elements(saved_text(&saved), "\"trend\":[" + GOOD + "]", "trend", CASES, &loaded,
                   trend_held);
}

// Every number of a sender at the widest of its range, every character of
// its times escaped, its trend's buckets and its history's columns all
// full: the line fits, and comes back.
TEST(StateFile, TheLongestLineOfASenderFits) {
    fleet_start(&saved);
    const int64_t TIMES = INT64_C(1) << 45, N = INT32_MAX;
    SENDER_T *sender = &saved.senders[saved.count++];
    sender->rid = 0x8FFFFFFF;
    sender->packets = INT64_C(1) << 53;
    sender->first_time = sender->last_time = -TIMES;
    memset(sender->first, '\x01', sizeof sender->first - 1);
    memset(sender->last, '\x01', sizeof sender->last - 1);
    sender->last_packet = packet_of(sender->rid, UINT16_MAX, UINT8_MAX, UINT16_MAX);
    std::fill(std::begin(sender->dbm_counts), std::end(sender->dbm_counts), (uint32_t)N);
    sender->pwr_min = UINT16_MAX;
    std::fill(std::begin(sender->gaps), std::end(sender->gaps), 2 * TIMES);
    sender->silence_max = 2 * TIMES;
    sender->gap_count = GAP_COUNT;
    sender->gap_next = GAP_COUNT - 1;
    std::fill(std::begin(sender->recent), std::end(sender->recent),
              RECENT_T{-TIMES, UINT16_MAX, UINT8_MAX});
    sender->recent_count = RECENT_COUNT;
    sender->recent_next = RECENT_COUNT - 1;
    sender->transmission_start = sender->battery_since = sender->heard_since = -TIMES;
    sender->well_since = sender->low_since = sender->weak_since = -TIMES;
    // The earliest starts that the times take, in the places of their starts.
    int64_t t = TREND_BUCKET_SECONDS - 1, p = UINT16_MAX;
    for (int i = 0; i < TREND_BUCKETS; i++) {
        int64_t start = -TIMES - -TIMES % TREND_BUCKET_SECONDS + i * TREND_BUCKET_SECONDS;
        sender->trend.buckets[trend_place(start)] = {start, N,         N * t,    N * t * t,
                                                     N * p, N * t * p, N * p * p};
    }
    for (int i = 0; i < HISTORY_COLUMNS; i++) {
        int64_t start = -TIMES - -TIMES % HISTORY_SECONDS + i * HISTORY_SECONDS;
        saved.history[0].columns[history_place(start)] = {
            start,      (uint32_t)N, UINT16_MAX, UINT16_MAX, UINT16_MAX,
            UINT16_MAX, INT8_MIN,    INT8_MIN,   INT8_MIN,   INT8_MIN};
    }
    saved.marks[0] = {false, false, false, -TIMES, -TIMES};
    std::string text = saved_text(&saved);
    size_t line = text.find('\n') + 1;
    EXPECT_LT(text.find('\n', line) - line, (size_t)STATE_LINE_SIZE - 1);
    char why[512] = "";
    ASSERT_TRUE(parse_into(&loaded, text, why, sizeof why)) << why;
    EXPECT_EQ(memcmp(&loaded.senders[0].trend, &sender->trend, sizeof sender->trend), 0);
    EXPECT_EQ(memcmp(&loaded.history[0], &saved.history[0], sizeof saved.history[0]), 0);
    EXPECT_EQ(loaded.senders[0].well_since, -TIMES);
    EXPECT_EQ(loaded.marks[0].battery, -TIMES);
}
