// The places of a full fleet of quellbeam-senders (core/fleet.h): a new
// sender takes the place of one heard once a day before, else of one silent
// a week, the longest silent first, and is turned away when there is none;
// the place starts clean, the index finds every sender kept and none let go,
// and the snapshot (core/snapshot.h) takes the place as a new sender.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>

#include "test_packets.h"
#include "tools/senders/core/snapshot.h"

static const int64_t T0 = 1798000000;
static const int64_t DAY = 86400;

static FLEET_T fleet;
static SNAPSHOT_T snapshot;

// RIDs spread over the whole range, so that the index meets runs of slots.
static uint32_t rid_of(int i) {
    return 0x81000000u + (uint32_t)i * 0x00010001u;
}

static RECORDED hear(uint32_t rid, uint16_t tms, int64_t time, SENDER_T **sender) {
    QUELLBEAM_T packet = packet_of(rid, tms, 200, 3000);
    return fleet_record(&fleet, &packet, time, "", sender);
}

// A full fleet: every sender twice, a minute apart, its latest at `latest`.
static void fill(int64_t latest) {
    fleet_start(&fleet);
    SENDER_T *sender;
    for (int i = 0; i < MAX_SENDERS; i++) {
        ASSERT_EQ(hear(rid_of(i), 1, latest - 60, &sender), KEPT);
        ASSERT_EQ(hear(rid_of(i), 2, latest, &sender), KEPT);
    }
}

// The sender at place made as though heard last at `latest`, packets times.
static void age(int place, int packets, int64_t latest) {
    SENDER_T *sender = &fleet.senders[place];
    sender->packets = packets;
    sender->last_time = latest;
}

struct AGED_T {
    int place;
    int packets;
    int64_t before; // seconds before the new packet of its latest
};

struct CASE_T {
    const char *what;
    AGED_T aged[2]; // place -1: none
    int taken;      // the place that the new sender takes; -1: turned away
};

static const int64_t NOW = T0 + 30 * DAY; // the new packet's time
static const int64_t RECENT = NOW - DAY;  // the latest of every other sender

static const CASE_T CASES[] = {
    {"a sender silent a week", {{7, 2, EVICT_SILENT_SECONDS}, {-1, 0, 0}}, 7},
    {"none silent a week", {{7, 2, EVICT_SILENT_SECONDS - 1}, {-1, 0, 0}}, -1},
    {"the longest silent of two",
     {{3, 2, EVICT_SILENT_SECONDS + 5}, {900, 2, EVICT_SILENT_SECONDS + 9}},
     900},
    {"heard once a day before", {{12, 1, EVICT_SINGLE_SECONDS}, {-1, 0, 0}}, 12},
    {"heard once, not yet a day before", {{12, 1, EVICT_SINGLE_SECONDS - 1}, {-1, 0, 0}}, -1},
    {"heard once before a sender silent longer",
     {{5, 2, 3 * EVICT_SILENT_SECONDS}, {600, 1, EVICT_SINGLE_SECONDS}},
     600},
};

TEST(FleetEvict, ANewSenderTakesThePlaceOfOneGoneOrIsTurnedAway) {
    for (const CASE_T &c : CASES) {
        SCOPED_TRACE(c.what);
        fill(RECENT);
        for (const AGED_T &aged : c.aged)
            if (aged.place >= 0) age(aged.place, aged.packets, NOW - aged.before);
        uint32_t gone = c.taken >= 0 ? fleet.senders[c.taken].rid : 0;
        int64_t turned = fleet.totals.turned_away;
        SENDER_T *sender;
        RECORDED recorded = hear(0x7E000001, 1, NOW, &sender);
        EXPECT_EQ(fleet.count, MAX_SENDERS);
        if (c.taken < 0) {
            EXPECT_EQ(recorded, TURNED_AWAY);
            EXPECT_EQ(fleet.totals.turned_away, turned + 1);
            continue;
        }
        ASSERT_EQ(recorded, KEPT);
        ASSERT_EQ(sender, &fleet.senders[c.taken]);
        EXPECT_EQ(fleet.births[c.taken], 1u);
        EXPECT_EQ(sender->packets, 1);
        EXPECT_EQ(sender->first_time, NOW);
        EXPECT_EQ(fleet.totals.turned_away, turned);
        for (int place = 0; place < MAX_SENDERS; place++)
            EXPECT_NE(fleet.senders[place].rid, gone) << "the sender let go is not kept";
    }
}

// A flood of RIDs heard once: each a place of a sender heard once a day
// before, while there is one; the rest turned away. Every RID kept is
// found, with its own packets only, and every one let go is not.
TEST(FleetEvict, TheIndexFindsEverySenderKeptAfterThePlacesWentToOthers) {
    fleet_start(&fleet);
    SENDER_T *sender;
    for (int i = 0; i < MAX_SENDERS; i++)
        ASSERT_EQ(hear(rid_of(i), 1, T0 + i, &sender), KEPT);
    fleet.marks[0].silent = true;
    fleet.history[0].columns[0].packets = 5;
    const int FLOOD = MAX_SENDERS + 100;
    int64_t later = T0 + DAY + MAX_SENDERS;
    for (int i = 0; i < FLOOD; i++) {
        RECORDED recorded = hear(rid_of(MAX_SENDERS + i), 1, later, &sender);
        ASSERT_EQ(recorded, i < MAX_SENDERS ? KEPT : TURNED_AWAY) << i;
        if (recorded == KEPT) {
            EXPECT_EQ(sender - fleet.senders, i) << "the oldest first";
        }
    }
    EXPECT_FALSE(fleet.marks[0].silent);
    EXPECT_EQ(fleet.history[0].columns[0].packets, 0u);
    for (int i = 0; i < MAX_SENDERS; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(hear(rid_of(MAX_SENDERS + i), 2, later + 1, &sender), KEPT);
        EXPECT_EQ(sender->rid, rid_of(MAX_SENDERS + i));
        EXPECT_EQ(sender->packets, 2);
        EXPECT_EQ(hear(rid_of(i), 2, later + 1, &sender), TURNED_AWAY);
    }
    EXPECT_EQ(fleet.totals.turned_away, 100 + MAX_SENDERS);
}

// After a place went to another sender, the snapshot has the new one in
// place of the old, in the RIDs' order and the trouble order, changed at
// the next take, and the order moved.
TEST(SnapshotEvict, APlaceGivenToAnotherSenderIsANewSenderInEveryOrder) {
    fleet_start(&fleet);
    SENDER_T *sender;
    for (int i = 0; i < MAX_SENDERS; i++)
        ASSERT_EQ(hear(rid_of(i), 1, T0 + i, &sender), KEPT);
    int64_t later = T0 + DAY + MAX_SENDERS;
    snapshot_start(&snapshot, &fleet, &fleet.limits, later);
    snapshot_take(&snapshot, later);
    uint64_t order = snapshot.order_revision;
    const uint32_t NEW_RID = 0xFF000001; // after every other RID
    ASSERT_EQ(hear(NEW_RID, 1, later, &sender), KEPT);
    ASSERT_EQ(sender, &fleet.senders[0]);
    EXPECT_TRUE(snapshot_heard(&snapshot, sender, later));
    EXPECT_GT(snapshot.order_revision, order);
    for (int step = 0; step < 2; step++) {
        SCOPED_TRACE(step ? "after the take" : "after the packet");
        ASSERT_EQ(snapshot.count, MAX_SENDERS);
        EXPECT_EQ(snapshot_summary(&snapshot, 0)->sender->rid, NEW_RID);
        EXPECT_EQ(snapshot_summary(&snapshot, 0)->state, STATE_OK);
        EXPECT_EQ(snapshot.by_rid[0].sender->rid, rid_of(1));
        EXPECT_EQ(snapshot.by_rid[MAX_SENDERS - 1].sender->rid, NEW_RID);
        EXPECT_TRUE(std::is_sorted(
            snapshot.by_rid, snapshot.by_rid + MAX_SENDERS,
            [](const SUMMARY_T &a, const SUMMARY_T &b) { return a.sender->rid < b.sender->rid; }));
        // Every other sender silent, the new one ok: last in trouble's order.
        EXPECT_EQ(snapshot.by_trouble[MAX_SENDERS - 1].sender->rid, NEW_RID);
        EXPECT_EQ(snapshot.silent, MAX_SENDERS - 1);
        if (step == 0) snapshot_take(&snapshot, later);
    }
    EXPECT_TRUE(snapshot.changed[0]);
    EXPECT_EQ(snapshot.changed_count, 1);
}
