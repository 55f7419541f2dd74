// The snapshot of quellbeam-senders (core/snapshot.h) through a run of
// packets and takes: after every step each summary, in both orders and by
// place, is the one that sender_summary makes afresh of its sender; the
// RIDs' order is sorted, the trouble order is silent, low, weak, ok with the
// RIDs' order within each, and the counts are those of the summaries; a
// take's changes are exactly the new senders and those whose state turned
// since the take before; snapshot_heard says exactly when the sender is new
// or its state, low or weak turned, and the order's revision moves exactly
// when the trouble order does. A duplicate with a better link changes a
// sender without a packet kept, which only the next take can see.
#include <gtest/gtest.h>

#include <stdint.h>

#include "test_packets.h"
#include "tools/senders/core/snapshot.h"

static const int64_t T0 = 1798000000;

// The fleet before the first take, at T0 + 300: QUICK_RID every 30 s,
// LOW_RID, WEAK_RID and OK_RID every 100 s (silent after 300 s), whose
// states their names say. NEW_RID comes later, heard twice 8 s apart
// (silent after MIN_SILENT); RESTORED_RID comes from a saved state, long
// silent.
enum : uint32_t {
    NEW_RID = 0x05,
    LOW_RID = 0x10,
    WEAK_RID = 0x20,
    RESTORED_RID = 0x25,
    QUICK_RID = 0x30,
    OK_RID = 0x40,
};

// TAKE: snapshot_take; HEAR: a packet kept, then snapshot_heard, as the
// live loop does; HEAR_AGAIN: a copy of a packet, a duplicate that the loop
// hands on to nothing; RESTORE: a sender of a saved state (fleet_restore).
enum ACTION { TAKE, HEAR, HEAR_AGAIN, RESTORE };

enum { MOST_CHANGED = 3 };

struct STEP_T {
    const char *what;
    ACTION action;
    int64_t at; // after T0: the take's now, or the packet's time
    uint32_t rid;
    uint16_t tms;
    uint8_t lqi;
    uint16_t pwr;
    bool turned;                    // HEAR: what snapshot_heard says
    bool order_moves;               // whether the order's revision moves
    uint32_t changed[MOST_CHANGED]; // TAKE: the RIDs of changed, 0 after the last
};

static const STEP_T STEPS[] = {
    {"a take with nothing new", TAKE, 310, 0, 0, 0, 0, false, false, {}},
    {"a new sender", HEAR, 312, NEW_RID, 1, 200, 3000, true, true, {}},
    {"the take after a new sender", TAKE, 313, 0, 0, 0, 0, false, false, {NEW_RID}},
    {"its second transmission, one gap", HEAR, 320, NEW_RID, 2, 200, 3000, false, false, {}},
    {"a battery that turns low", HEAR, 330, QUICK_RID, 11, 200, 2000, true, true, {}},
    {"low still, another link", HEAR, 360, QUICK_RID, 12, 100, 2250, false, false, {}},
    {"the take after a turn", TAKE, 361, 0, 0, 0, 0, false, false, {QUICK_RID}},
    {"ok, then low", HEAR, 362, OK_RID, 4, 150, 2000, true, true, {}},
    {"low, then ok again", HEAR, 364, OK_RID, 5, 150, 2400, true, true, {}},
    {"a take after a turn and back", TAKE, 365, 0, 0, 0, 0, false, false, {}},
    {"weak as well as low, its state the same", HEAR, 365, LOW_RID, 4, 0, 2000, true, false, {}},
    {"a duplicate with a better link", HEAR_AGAIN, 305, WEAK_RID, 3, 80, 3000, false, false, {}},
    {"the take after the duplicate", TAKE, 366, 0, 0, 0, 0, false, false, {}},
    {"a sender restored", RESTORE, 0, RESTORED_RID, 0, 0, 0, false, false, {}},
    {"the take after the restore", TAKE, 367, 0, 0, 0, 0, false, true, {RESTORED_RID}},
    {"a sender of one gap turns silent", TAKE, 385, 0, 0, 0, 0, false, true, {NEW_RID}},
    {"a take with nothing new again", TAKE, 386, 0, 0, 0, 0, false, false, {}},
    {"a silent sender back", HEAR, 387, NEW_RID, 3, 200, 3000, true, true, {}},
    {"the take after its return", TAKE, 388, 0, 0, 0, 0, false, false, {NEW_RID}},
};

static FLEET_T fleet, earlier;
static SNAPSHOT_T snapshot;
// By place: the moment its summary was made, the latest take's or the
// moment it was heard at since.
static int64_t made_at[MAX_SENDERS];

static RECORDED record(FLEET_T *into, uint32_t rid, uint16_t tms, uint8_t lqi, uint16_t pwr,
                       int64_t time, SENDER_T **sender) {
    QUELLBEAM_T packet = packet_of(rid, tms, lqi, pwr);
    return fleet_record(into, &packet, time, "", sender);
}

static void hear(FLEET_T *into, uint32_t rid, int packets, int64_t first, int64_t step, uint8_t lqi,
                 uint16_t pwr) {
    SENDER_T *sender;
    for (int i = 0; i < packets; i++)
        ASSERT_EQ(record(into, rid, (uint16_t)i, lqi, pwr, first + i * step, &sender), KEPT);
}

// Every value of the summary, each double to its last bit: the snapshot's
// arithmetic is sender_summary's, only made at other moments.
static void expect_same(const SUMMARY_T &got, const SUMMARY_T &fresh) {
    EXPECT_EQ(got.sender, fresh.sender);
    EXPECT_EQ(got.age, fresh.age);
    EXPECT_EQ(got.has_gaps, fresh.has_gaps);
    EXPECT_EQ(got.interval, fresh.interval);
    EXPECT_EQ(got.dbm_mean, fresh.dbm_mean);
    EXPECT_EQ(got.dbm_sd, fresh.dbm_sd);
    EXPECT_EQ(got.dbm_last, fresh.dbm_last);
    EXPECT_EQ(got.dbm_min, fresh.dbm_min);
    EXPECT_EQ(got.dbm_max, fresh.dbm_max);
    EXPECT_EQ(got.dbm_recent, fresh.dbm_recent);
    EXPECT_EQ(got.has_trend, fresh.has_trend);
    EXPECT_EQ(got.trend, fresh.trend);
    EXPECT_EQ(got.silent_after, fresh.silent_after);
    EXPECT_EQ(got.silence_max, fresh.silence_max);
    EXPECT_EQ(got.state, fresh.state);
    EXPECT_EQ(got.low, fresh.low);
    EXPECT_EQ(got.weak, fresh.weak);
}

static SUMMARY_T fresh_of(int place) {
    SUMMARY_T fresh;
    sender_summary(&fleet.senders[place], made_at[place], &fleet.limits, &fresh);
    return fresh;
}

static int place_in_fleet(const SUMMARY_T &summary) {
    int place = (int)(summary.sender - fleet.senders);
    EXPECT_TRUE(place >= 0 && place < fleet.count);
    return place;
}

// The summaries, orders and counts of the snapshot, against fresh ones.
static void expect_true_to_the_fleet(void) {
    ASSERT_EQ(snapshot.count, fleet.count);
    int silent = 0, low = 0, weak = 0;
    for (int place = 0; place < fleet.count; place++) {
        SCOPED_TRACE(testing::Message() << "by place, RID " << fleet.senders[place].rid);
        SUMMARY_T fresh = fresh_of(place);
        expect_same(*snapshot_summary(&snapshot, place), fresh);
        silent += fresh.state == STATE_SILENT;
        low += fresh.low;
        weak += fresh.weak;
    }
    EXPECT_EQ(snapshot.silent, silent);
    EXPECT_EQ(snapshot.low, low);
    EXPECT_EQ(snapshot.weak, weak);
    for (int i = 0; i < snapshot.count; i++) {
        SCOPED_TRACE(testing::Message() << "by_rid[" << i << "]");
        int place = place_in_fleet(snapshot.by_rid[i]);
        expect_same(snapshot.by_rid[i], fresh_of(place));
        if (i > 0) {
            EXPECT_LT(snapshot.by_rid[i - 1].sender->rid, snapshot.by_rid[i].sender->rid);
        }
    }
    // The RIDs' order, taken rank by rank.
    int next = 0;
    for (int rank = 0; rank < STATE_COUNT; rank++)
        for (int i = 0; i < snapshot.count; i++) {
            SUMMARY_T fresh = fresh_of(place_in_fleet(snapshot.by_rid[i]));
            if (trouble_rank(fresh.state) != rank) continue;
            SCOPED_TRACE(testing::Message() << "by_trouble[" << next << "]");
            expect_same(snapshot.by_trouble[next++], fresh);
        }
    EXPECT_EQ(next, snapshot.count);
}

static bool listed(const uint32_t (&rids)[MOST_CHANGED], uint32_t rid) {
    for (uint32_t listed_rid : rids)
        if (listed_rid == rid) return true;
    return false;
}

static void expect_changed(const STEP_T &step) {
    int count = 0;
    for (uint32_t rid : step.changed)
        count += rid != 0;
    EXPECT_EQ(snapshot.changed_count, count);
    for (int place = 0; place < snapshot.count; place++)
        EXPECT_EQ(snapshot.changed[place], listed(step.changed, fleet.senders[place].rid))
            << "RID " << fleet.senders[place].rid;
}

static uint32_t trouble_rid(int i) {
    return snapshot.by_trouble[i].sender->rid;
}

// Whether the trouble order names other senders, or in another order, than
// the RIDs of before.
static bool order_differs(const uint32_t *before, int before_count) {
    if (before_count != snapshot.count) return true;
    for (int i = 0; i < snapshot.count; i++)
        if (trouble_rid(i) != before[i]) return true;
    return false;
}

static void take_step(const STEP_T &step) {
    SENDER_T *sender = NULL;
    switch (step.action) {
    case TAKE:
        snapshot_take(&snapshot, T0 + step.at);
        for (int place = 0; place < fleet.count; place++)
            made_at[place] = T0 + step.at;
        expect_changed(step);
        break;
    case HEAR:
        ASSERT_EQ(record(&fleet, step.rid, step.tms, step.lqi, step.pwr, T0 + step.at, &sender),
                  KEPT);
        made_at[sender - fleet.senders] = T0 + step.at;
        EXPECT_EQ(snapshot_heard(&snapshot, sender, T0 + step.at), step.turned);
        break;
    case HEAR_AGAIN: {
        ASSERT_EQ(record(&fleet, step.rid, step.tms, step.lqi, step.pwr, T0 + step.at, &sender),
                  DUPLICATE);
        // A change that the snapshot has not seen yet, or the take after
        // would have nothing to catch.
        int place = (int)(sender - fleet.senders);
        EXPECT_NE(snapshot_summary(&snapshot, place)->dbm_mean, fresh_of(place).dbm_mean);
        break;
    }
    case RESTORE:
        ASSERT_NE(fleet_restore(&fleet, &earlier.senders[0]), nullptr);
        EXPECT_EQ(snapshot.count, fleet.count - 1) << "the next take adds it";
        break;
    }
}

TEST(Snapshot, EverySummaryOrderAndChangeIsTrueToTheFleetAfterEveryStep) {
    fleet_start(&earlier);
    hear(&earlier, RESTORED_RID, 4, T0 - 10000, 100, 200, 3000);
    fleet_start(&fleet);
    hear(&fleet, QUICK_RID, 11, T0, 30, 200, 3000);
    hear(&fleet, LOW_RID, 4, T0, 100, 27, 2000); // -89 dBm: one packet of -98 makes it weak
    hear(&fleet, WEAK_RID, 4, T0, 100, 0, 3000);
    hear(&fleet, OK_RID, 4, T0, 100, 150, 2900);
    snapshot_start(&snapshot, &fleet, &fleet.limits, T0 + 300);
    for (int place = 0; place < fleet.count; place++)
        made_at[place] = T0 + 300;
    EXPECT_EQ(snapshot.changed_count, 0) << "nothing changed at the start";
    expect_true_to_the_fleet();
    EXPECT_EQ(snapshot.low, 1);
    EXPECT_EQ(snapshot.weak, 1);

    for (const STEP_T &step : STEPS) {
        SCOPED_TRACE(step.what);
        uint32_t before[MAX_SENDERS];
        int before_count = snapshot.count;
        for (int i = 0; i < snapshot.count; i++)
            before[i] = trouble_rid(i);
        uint64_t revision = snapshot.order_revision;
        take_step(step);
        // A duplicate and a restore change the fleet behind the snapshot's
        // back: the take after them is checked.
        if (step.action == TAKE || step.action == HEAR) expect_true_to_the_fleet();
        EXPECT_EQ(snapshot.order_revision != revision, step.order_moves);
        EXPECT_LE(snapshot.order_revision - revision, 1u);
        EXPECT_EQ(order_differs(before, before_count), step.order_moves);
    }
    // The end as the steps left it: the sender of the saved state silent,
    // the quick one low, the low one weak too, the one of the weak link weak
    // still.
    EXPECT_EQ(snapshot.silent, 1);
    EXPECT_EQ(snapshot.weak, 2);
    EXPECT_EQ(trouble_rid(0), (uint32_t)RESTORED_RID);
    EXPECT_EQ(trouble_rid(1), (uint32_t)LOW_RID);
    EXPECT_EQ(trouble_rid(2), (uint32_t)QUICK_RID);
    EXPECT_EQ(trouble_rid(3), (uint32_t)WEAK_RID);
}
