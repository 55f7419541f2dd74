// The state file of quellbeam-senders -state: a fleet saved and read back
// is the same fleet, to the last bit of every sender; a restored sender is
// found by its RID, and its packets up to its saved latest time are
// duplicates.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "state_text.h"
#include "test_packets.h"
#include "tools/senders/core/history.h"

static FLEET_T saved, loaded;

static const int64_t T0 = 1798000000;

static RECORDED record(FLEET_T *fleet, QUELLBEAM_T packet, int64_t time, SENDER_T **sender) {
    return fleet_record(fleet, &packet, time, "2026-12-23T04:26:40+00:00", sender);
}

TEST(StateFile, AFleetComesBackAsItWas) {
    fleet_start(&saved);
    SENDER_T *sender;
    // Rings filled past their ends and not, links of many values, times back.
    for (int i = 0; i < 100; i++)
        for (uint32_t k = 0; k < 5; k++)
            (void)record(&saved,
                         packet_of(0x81000000u + k * 4096, (uint16_t)i, (uint8_t)(i * 7 + k),
                                   (uint16_t)(3000 - i)),
                         T0 + i * (10 + (int64_t)k) - (i % 7 == 3 ? 25 : 0), &sender);
    for (int i = 0; i < 5; i++)
        saved.marks[i] = {i % 2 == 0, i % 3 == 0, i % 4 == 1, T0 + i, T0 + i};
    // One heard hourly for 9 days: a new battery on the second day, silent
    // for half a day, then weak for a day and well again, and its battery
    // low at the end; its trend's ring full and gone round.
    for (int i = 0; i < 9 * 24; i++) {
        if (i >= 30 && i < 42) continue;
        uint16_t pwr = (uint16_t)(i < 24 ? 2600 - i : 3000 - 5 * (i - 24));
        uint8_t lqi = i >= 44 && i < 68 ? 0 : 100;
        (void)record(&saved, packet_of(0x81000F00u, (uint16_t)i, lqi, pwr), T0 + i * 3600 + i % 5,
                     &sender);
    }
    const SENDER_T *hourly = sender;
    ASSERT_TRUE(hourly->low);
    ASSERT_GT(hourly->battery_since, hourly->first_time);
    ASSERT_GT(hourly->heard_since, hourly->first_time);
    ASSERT_GT(hourly->well_since, hourly->first_time);
    ASSERT_GT(hourly->low_since, hourly->battery_since);
    ASSERT_TRUE(std::all_of(std::begin(hourly->trend.buckets), std::end(hourly->trend.buckets),
                            [](const TREND_BUCKET_T &bucket) { return bucket.packets > 0; }));
    saved.marks[5] = {false, true, false, hourly->last_time, hourly->battery_since};
    saved.totals.checksum_errors = 3;
    saved.totals.refused_records = 4;
    std::string path = scratch_file();
    char why[512] = "";
    ASSERT_TRUE(state_save(path.c_str(), &saved, why, sizeof why)) << why;
    fleet_start(&loaded);
    ASSERT_EQ(state_load(path.c_str(), &loaded, why, sizeof why), STATE_READ_OK) << why;
    remove_file(path);
    ASSERT_EQ(loaded.count, saved.count);
    for (int i = 0; i < saved.count; i++) {
        SENDER_T copy = loaded.senders[i];
        EXPECT_EQ(copy.counted_until, saved.senders[i].last_time);
        copy.counted_until = saved.senders[i].counted_until;
        EXPECT_EQ(memcmp(&copy, &saved.senders[i], sizeof copy), 0) << "sender " << i;
        EXPECT_EQ(loaded.marks[i].silent, saved.marks[i].silent);
        EXPECT_EQ(loaded.marks[i].low, saved.marks[i].low);
        EXPECT_EQ(loaded.marks[i].weak, saved.marks[i].weak);
        EXPECT_EQ(loaded.marks[i].heard, saved.marks[i].heard);
        EXPECT_EQ(loaded.marks[i].battery, saved.marks[i].battery);
    }
    EXPECT_EQ(memcmp(&loaded.totals, &saved.totals, sizeof saved.totals), 0);

    // Found by its RID: a copy of its latest is a duplicate, a newer packet
    // is its own.
    SENDER_T *last = &loaded.senders[4];
    EXPECT_EQ(record(&loaded, packet_of(last->rid, last->last_packet.TMS, 100, 3000),
                     last->last_time, &sender),
              DUPLICATE);
    EXPECT_EQ(record(&loaded, packet_of(last->rid, 999, 100, 3000), last->last_time + 1, &sender),
              KEPT);
    EXPECT_EQ(sender, last);
    EXPECT_EQ(loaded.count, saved.count);
}

TEST(StateFile, NothingThereIsMissingAndAnEmptyFleetIsAState) {
    std::string path = scratch_file();
    char why[512] = "";
    fleet_start(&loaded);
    EXPECT_EQ(state_load(path.c_str(), &loaded, why, sizeof why), STATE_MISSING);
    fleet_start(&saved);
    ASSERT_TRUE(state_save(path.c_str(), &saved, why, sizeof why)) << why;
    EXPECT_EQ(state_load(path.c_str(), &loaded, why, sizeof why), STATE_READ_OK) << why;
    EXPECT_EQ(loaded.count, 0);
    remove_file(path);
}

// Every occurrence of a field and its value (a bool's) taken out of text.
static std::string without(std::string text, const std::string &name) {
    for (const char *value : {"true", "false"}) {
        std::string field = ",\"" + name + "\":" + value;
        for (size_t at; (at = text.find(field)) != std::string::npos;)
            text.erase(at, field.size());
    }
    return text;
}

// The judgements and the mark of weak came after the format's first files:
// a file without them loads, its senders judged from their last packets,
// while a file without a field of those first files is still refused. The
// judgements saved hold across the restart: a battery within its margin
// above the limit stays low.
TEST(StateFile, AnEarlierFileLoadsAndTheJudgementsAreKept) {
    fleet_start(&saved);
    SENDER_T *sender;
    (void)record(&saved, packet_of(0x81000001, 1, 100, 2000), T0, &sender); // low
    (void)record(&saved, packet_of(0x81000001, 2, 100, 2250), T0 + 10, &sender);
    (void)record(&saved, packet_of(0x81000002, 1, 0, 3000), T0, &sender); // weak
    ASSERT_TRUE(saved.senders[0].low);
    ASSERT_TRUE(saved.senders[1].weak);
    saved.marks[0] = {false, true, false, T0 + 10, T0};
    saved.marks[1] = {false, false, true, T0, T0};
    std::string path = scratch_file();
    char why[512] = "";
    ASSERT_TRUE(state_save(path.c_str(), &saved, why, sizeof why)) << why;
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    remove_file(path);

    char buffer[8192];
    ASSERT_LT(text.size(), sizeof buffer);
    memcpy(buffer, text.data(), text.size());
    fleet_start(&loaded);
    ASSERT_TRUE(state_parse(buffer, text.size(), &loaded, why, sizeof why)) << why;
    EXPECT_TRUE(loaded.senders[0].low) << "the latch within the margin band";
    EXPECT_TRUE(loaded.senders[1].weak);
    EXPECT_TRUE(loaded.marks[0].low);
    EXPECT_TRUE(loaded.marks[1].weak);

    std::string earlier = without(without(without(text, "low"), "weak"), "said_weak");
    ASSERT_EQ(earlier.find("\"weak\""), std::string::npos) << earlier;
    memcpy(buffer, earlier.data(), earlier.size());
    fleet_start(&loaded);
    ASSERT_TRUE(state_parse(buffer, earlier.size(), &loaded, why, sizeof why)) << why;
    ASSERT_EQ(loaded.count, 2);
    EXPECT_FALSE(loaded.senders[0].low) << "2250 mV is above the limit, judged anew";
    EXPECT_TRUE(loaded.senders[1].weak);
    EXPECT_TRUE(loaded.marks[0].low);
    EXPECT_FALSE(loaded.marks[1].weak);

    std::string lacking = without(earlier, "said_low");
    memcpy(buffer, lacking.data(), lacking.size());
    EXPECT_FALSE(state_parse(buffer, lacking.size(), &loaded, why, sizeof why));
}

static HISTORY_T saved_histories[MAX_SENDERS];

static bool parse_text(const std::string &text, char *why, size_t size) {
    return parse_into(&loaded, text, why, size);
}

static bool history_empty(int place) {
    for (const HISTORY_COLUMN_T &column : loaded.history[place].columns)
        if (column.packets) return false;
    return true;
}

// Each sender's last day comes back with it, column by column, and only the
// columns with packets are written; a file of a run before the history
// loads, with every history empty.
TEST(StateFile, TheHistoryComesBackAndAFileWithoutItLoads) {
    fleet_start(&saved);
    // A day and a half of packets every 7 minutes, and one sender heard for
    // an hour only.
    for (int i = 0; i < 36 * 60 / 7; i++)
        for (uint32_t k = 0; k < 3; k++) {
            if (k == 2 && i >= 60 / 7) break;
            SENDER_T *sender;
            QUELLBEAM_T packet = packet_of(0x81000100 + k, (uint16_t)i, (uint8_t)(i * 13 % 256),
                                           (uint16_t)(3000 - i));
            if (record(&saved, packet, T0 + i * 420 + k, &sender) == KEPT)
                history_record(&saved.history[sender - saved.senders], T0 + i * 420 + k, &packet);
        }
    ASSERT_EQ(saved.count, 3);
    memcpy(saved_histories, saved.history, sizeof saved_histories);
    std::string path = scratch_file();
    char why[512] = "";
    ASSERT_TRUE(state_save(path.c_str(), &saved, why, sizeof why)) << why;
    std::string text = taken_text(path);
    ASSERT_TRUE(parse_text(text, why, sizeof why)) << why;
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(memcmp(&loaded.history[i], &saved_histories[i], sizeof saved_histories[i]), 0)
            << i;
    // The hour's sender: 5 columns of a quarter of an hour, not 96.
    std::string third = text.substr(text.find("\"rid\":\"81000102\""));
    third = third.substr(third.find("\"history\":"), third.find('\n') - third.find("\"history\":"));
    EXPECT_EQ(std::count(third.begin(), third.end(), '['), 1 + 5) << third;

    std::string earlier = text;
    for (size_t at; (at = earlier.find(",\"history\":[")) != std::string::npos;)
        earlier.erase(at, earlier.find("]}\n", at) + 1 - at);
    ASSERT_EQ(earlier.find("history"), std::string::npos) << earlier;
    ASSERT_TRUE(parse_text(earlier, why, sizeof why)) << why;
    ASSERT_EQ(loaded.count, 3);
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(history_empty(i)) << i;
}

// A column that no history could hold makes the file no state file, and
// leaves no history behind.
TEST(StateFile, AColumnOutOfItsBoundsIsRefused) {
    fleet_start(&saved);
    SENDER_T *sender;
    (void)record(&saved, packet_of(0x81000200, 1, 100, 3000), T0, &sender);
    std::string path = scratch_file();
    char why[512] = "";
    ASSERT_TRUE(state_save(path.c_str(), &saved, why, sizeof why)) << why;
    std::string text = taken_text(path);
    // 1798000200 is a multiple of 900; a day later is the same place.
    const std::string GOOD = "[1798000200,2,3000,2990,3010,3005,-50,-60,-40,-45]";
    const ELEMENTS_CASE_T CASES[] = {
        {"a whole column", GOOD, true},
        {"two columns", GOOD + ",[1798001100,1,3000,3000,3000,3000,-50,-50,-50,-50]", true},
        {"a start within a column", "[1798000201,2,3000,2990,3010,3005,-50,-60,-40,-45]", false},
        {"no packets", "[1798000200,0,3000,2990,3010,3005,-50,-60,-40,-45]", false},
        {"the least above the first", "[1798000200,2,3000,3001,3010,3005,-50,-60,-40,-45]", false},
        {"the last above the greatest", "[1798000200,2,3000,2990,3010,3011,-50,-60,-40,-45]",
         false},
        {"a dBm beyond its type", "[1798000200,2,3000,2990,3010,3005,-50,-200,-40,-45]", false},
        {"a PWR beyond its type", "[1798000200,2,3000,2990,70000,3005,-50,-60,-40,-45]", false},
        {"a part too few", "[1798000200,2,3000,2990,3010,3005,-50,-60,-40]", false},
        {"a part too many", "[1798000200,2,3000,2990,3010,3005,-50,-60,-40,-45,1]", false},
        {"two columns of one place, a day apart",
         GOOD + ",[1798086600,1,3000,3000,3000,3000,-50,-50,-50,-50]", false},
    };
    check_elements(text, "\"history\":[]", "history", CASES, &loaded,
                   [](const FLEET_T *) { return !history_empty(0); });
}

// Every packet that can come after a loaded sender, and its values at any
// moment: none of it may overflow, which the sanitizer build checks.
static void add_packets(SENDER_T *sender) {
    SENDER_T *found;
    const int64_t TIMES[] = {sender->last_time, sender->last_time + 1, sender->first_time - 1, T0};
    for (int64_t time : TIMES) {
        (void)record(&loaded, packet_of(sender->rid, 7, 200, 3000), time, &found);
        (void)record(&loaded, packet_of(sender->rid, 7, 250, 3000), time, &found);
    }
    SUMMARY_T summary;
    sender_summary(sender, sender->last_time + 86400, &loaded.limits, &summary);
    EXPECT_GE(summary.age, 0);
}

// Numbers that the packets to come would take beyond what their types
// hold make the file no state file; those at the edge of what is taken
// load, and packets are added to them cleanly.
TEST(StateFile, NumbersBeyondWhatPacketsCanAddToAreRefused) {
    fleet_start(&saved);
    SENDER_T *sender;
    for (int i = 0; i < 3; i++)
        (void)record(&saved, packet_of(0x81000300, (uint16_t)i, 100, 3000), T0 + 10 * i, &sender);
    std::string path = scratch_file();
    char why[512] = "";
    ASSERT_TRUE(state_save(path.c_str(), &saved, why, sizeof why)) << why;
    std::string text = taken_text(path);
    const std::string MOST = "9223372036854775807", LEAST = "-9223372036854775807";
    // The trend's bucket of the three packets; of the most packets that it
    // takes, each at the end of the bucket with the greatest PWR.
    const char BUCKET[] = "\"trend\":[[1797984000,3,48030,768960500,9000,144090000,27000000]]";
    const int64_t N = INT32_MAX, T = TREND_BUCKET_SECONDS - 1, P = UINT16_MAX;
    auto fullest = [&](int64_t packets) {
        std::string sums;
        for (int64_t sum : {N * T, N * T * T, N * P, N * T * P, N * P * P})
            sums += "," + std::to_string(sum);
        return "\"trend\":[[1797984000," + std::to_string(packets) + sums + "]]";
    };
    struct {
        const char *what, *from;
        std::string to;
        bool taken;
    } const CASES[] = {
        {"packets at the most", "\"packets\":3,", "\"packets\":" + MOST + ",", false},
        {"packets at 2^53", "\"packets\":3,", "\"packets\":9007199254740992,", true},
        {"the first time long ago", "\"first_time\":1798000000", "\"first_time\":" + LEAST, false},
        {"the last time far ahead", "\"last_time\":1798000020", "\"last_time\":" + MOST, false},
        {"the last time at the edge", "\"last_time\":1798000020", "\"last_time\":35184372088832",
         true},
        {"low since long ago", "\"low_since\":0", "\"low_since\":" + LEAST, false},
        {"a bucket of the most packets", BUCKET, fullest(N), true},
        {"a bucket of a packet more", BUCKET, fullest(N + 1), false},
        {"a longest gap too long", "\"silence_max\":10", "\"silence_max\":" + MOST, false},
        {"a gap too long", "\"gaps\":[10,", "\"gaps\":[" + MOST + ",", false},
        {"a remembered time long ago", "\"recent\":[[1798000000,", "\"recent\":[[" + LEAST + ",",
         false},
        {"a dBm count at the most", "0,3,0", "0,4294967295,0", false},
        {"seen last long ago", "\"seen_last\":0", "\"seen_last\":" + LEAST, false},
        {"lines at the most", "{\"lines\":0,", "{\"lines\":" + MOST + ",", false},
        {"packets of the totals at 2^53", "\"packets\":3,\"duplicates\"",
         "\"packets\":9007199254740992,\"duplicates\"", true},
    };
    for (const auto &c : CASES) {
        std::string changed = text;
        size_t at = changed.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.what << ": " << text;
        changed.replace(at, strlen(c.from), c.to);
        EXPECT_EQ(parse_text(changed, why, sizeof why), c.taken) << c.what << ": " << why;
        for (int i = 0; i < loaded.count; i++)
            add_packets(&loaded.senders[i]);
    }
}
