// The owner's senders file and its rules: a file read into rules sorted by
// RID with every field; each sender judged by its own limits over the
// options', in its summary and at its packets; a retired sender last in
// the trouble order, in no count and with no event.
#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "scratch_dir.h"
#include "test_packets.h"
#include "tools/senders/core/events.h"
#include "tools/senders/read/senders_file.h"

static const int64_t T0 = 1798000000;

static RULES_T rules;
static FLEET_T fleet;
static SNAPSHOT_T snapshot;

// Each test in a folder of its own (ScratchDir), where the file is.
typedef ScratchDir Rules;

static bool read_text(const std::string &text, char *why, size_t size) {
    FILE *file = fopen("senders.toml", "w");
    EXPECT_NE(file, nullptr);
    fputs(text.c_str(), file);
    fclose(file);
    return senders_file_read("senders.toml", &rules, why, size);
}

TEST_F(Rules, AFileIsReadIntoRulesInTheOrderOfTheirRids) {
    char why[256] = "";
    ASSERT_TRUE(read_text("[8102F07E]\nretired = true\n\n"
                          "[8100a3c1] # either case\n"
                          "name = \"Cellar freezer\"\nplace = \"Cellar\"\nsilent = \"10m\"\n"
                          "low = 2300\nweak = -92\n\n"
                          "[81000001]\nsilent = \"never\"\n[81000002]\nsilent = 90\n",
                          why, sizeof why))
        << why;
    ASSERT_EQ(rules.count, 4);
    EXPECT_EQ(rules.rules[0].rid, 0x81000001u);
    EXPECT_EQ(rules.rules[0].silent, NEVER_SILENT);
    EXPECT_EQ(rules.rules[1].silent, 90);
    const SENDER_RULE_T *freezer = rule_of(&rules, 0x8100A3C1);
    ASSERT_NE(freezer, nullptr);
    EXPECT_STREQ(freezer->name, "Cellar freezer");
    EXPECT_STREQ(freezer->place, "Cellar");
    EXPECT_EQ(freezer->silent, 600);
    EXPECT_EQ(freezer->low_mv, 2300);
    EXPECT_EQ(freezer->weak_dbm, -92);
    EXPECT_FALSE(freezer->retired);
    const SENDER_RULE_T *retired = rule_of(&rules, 0x8102F07E);
    ASSERT_NE(retired, nullptr);
    EXPECT_TRUE(retired->retired);
    EXPECT_EQ(retired->name[0], '\0');
    EXPECT_EQ(retired->low_mv, NO_LIMIT);
    EXPECT_EQ(rule_of(&rules, 0x81000003), nullptr);

    // A faulty file leaves the rules as they were.
    EXPECT_FALSE(read_text("[81000009]\nlow = \"2300\"\n", why, sizeof why));
    EXPECT_NE(std::string(why).find(":2: low: mV"), std::string::npos) << why;
    EXPECT_EQ(rules.count, 4);
}

// The fleet and its snapshot with the rules of the file.
static void start(void) {
    LIMITS_T limits = DEFAULT_LIMITS;
    limits.rules = &rules;
    fleet_start(&fleet, &limits);
    snapshot_start(&snapshot, &fleet, &fleet.limits, T0);
}

static std::vector<EVENT_KIND> said;

static void found(const SNAPSHOT_T *, const EVENT_T *event) {
    said.push_back(event->kind);
}

// A packet of rid at T0 + at, taken as the live loop takes it.
static void hear(uint32_t rid, uint16_t tms, int64_t at, uint16_t pwr) {
    SENDER_T *sender;
    QUELLBEAM_T packet = packet_of(rid, tms, 150, pwr);
    ASSERT_EQ(fleet_record(&fleet, &packet, T0 + at, "", &sender), KEPT);
    (void)snapshot_heard(&snapshot, sender, T0 + at);
    events_heard(&fleet, &snapshot, (int)(sender - fleet.senders), T0 + at, found);
}

static const SUMMARY_T *summary_of(uint32_t rid) {
    for (int i = 0; i < snapshot.count; i++)
        if (snapshot.by_rid[i].sender->rid == rid) return &snapshot.by_rid[i];
    ADD_FAILURE() << "no sender " << rid;
    return &snapshot.by_rid[0];
}

TEST_F(Rules, EachSenderIsJudgedByItsOwnLimitsAndARetiredOneSaysNothing) {
    char why[256] = "";
    ASSERT_TRUE(read_text("[81000001]\nsilent = \"never\"\n"
                          "[81000002]\nsilent = \"10m\"\nlow = 2500\n"
                          "[81000003]\nretired = true\n",
                          why, sizeof why))
        << why;
    start();
    said.clear();
    // Every sender heard every minute for an hour and more, at 2400 mV: low by the
    // second's own limit, not by the options'.
    for (int i = 0; i < 62; i++)
        for (uint32_t rid : {0x81000001u, 0x81000002u, 0x81000003u, 0x81000004u})
            hear(rid, (uint16_t)i, 60 * i, 2400);
    EXPECT_EQ(said, std::vector<EVENT_KIND>{EVENT_LOW});
    snapshot_take(&snapshot, T0 + 61 * 60 + 599);
    EXPECT_EQ(summary_of(0x81000002)->state, STATE_LOW);
    EXPECT_TRUE(summary_of(0x81000002)->has_trend);
    // A day later: silent but the one that never is, and the retired one
    // is last and in no count.
    snapshot_take(&snapshot, T0 + 86400);
    events_tick(&fleet, &snapshot, found);
    EXPECT_EQ(summary_of(0x81000001)->state, STATE_OK);
    EXPECT_EQ(summary_of(0x81000002)->state, STATE_SILENT);
    EXPECT_EQ(summary_of(0x81000002)->silent_after, 600);
    EXPECT_EQ(summary_of(0x81000004)->state, STATE_SILENT);
    EXPECT_TRUE(summary_of(0x81000003)->retired);
    EXPECT_EQ(snapshot.by_trouble[snapshot.count - 1].sender->rid, 0x81000003u);
    EXPECT_EQ(snapshot.silent, 2);
    EXPECT_EQ(said, (std::vector<EVENT_KIND>{EVENT_LOW, EVENT_SILENT, EVENT_SILENT}));
}
