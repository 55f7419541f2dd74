#include "tools/senders/core/snapshot.h"

#include <string.h>

static int sender_place(const SNAPSHOT_T *snapshot, const SENDER_T *sender) {
    return (int)(sender - snapshot->fleet->senders);
}

int place_of(const SNAPSHOT_T *snapshot, const SUMMARY_T *summary) {
    return sender_place(snapshot, summary->sender);
}

const SUMMARY_T *snapshot_summary(const SNAPSHOT_T *snapshot, int place) {
    return &snapshot->of[place];
}

// Its values made anew where its packets changed them since, else only
// what the time makes of them.
static void refresh(SNAPSHOT_T *snapshot, int place, int64_t now) {
    const SENDER_T *sender = &snapshot->fleet->senders[place];
    uint32_t revision = snapshot->fleet->revisions[place];
    SUMMARY_T *summary = &snapshot->of[place];
    if (snapshot->revision[place] != revision || summary->sender != sender) {
        summary_values(sender, snapshot->limits, summary);
        snapshot->revision[place] = revision;
    }
    summary_at(summary, now);
}

// The senders of the fleet that the snapshot has not yet, each into the
// RIDs' order at its place. Insertion moves places, not summaries.
static void add_new(SNAPSHOT_T *snapshot, int64_t now) {
    const FLEET_T *fleet = snapshot->fleet;
    for (; snapshot->count < fleet->count; snapshot->count++) {
        int place = snapshot->count;
        uint32_t rid = fleet->senders[place].rid;
        int at = place;
        for (; at > 0 && fleet->senders[snapshot->rid_order[at - 1]].rid > rid; at--)
            snapshot->rid_order[at] = snapshot->rid_order[at - 1];
        snapshot->rid_order[at] = (int16_t)place;
        snapshot->born[place] = fleet->births[place];
        refresh(snapshot, place, now);
    }
}

// The sender at place, of another RID than before, moved to its RID's
// place in rid_order.
static void move_in_order(SNAPSHOT_T *snapshot, int place) {
    const SENDER_T *senders = snapshot->fleet->senders;
    int count = snapshot->count, at = 0;
    while (snapshot->rid_order[at] != place)
        at++;
    for (; at + 1 < count; at++)
        snapshot->rid_order[at] = snapshot->rid_order[at + 1];
    uint32_t rid = senders[place].rid;
    for (; at > 0 && senders[snapshot->rid_order[at - 1]].rid > rid; at--)
        snapshot->rid_order[at] = snapshot->rid_order[at - 1];
    snapshot->rid_order[at] = (int16_t)place;
}

// The places that went to other senders since they came, each a new sender
// at its new RID: made anew, a change of the next take, and another order;
// whether there was one.
static bool take_reborn(SNAPSHOT_T *snapshot, int64_t now) {
    const FLEET_T *fleet = snapshot->fleet;
    bool any = false;
    for (int place = 0; place < snapshot->count; place++) {
        if (snapshot->born[place] == fleet->births[place]) continue;
        snapshot->born[place] = fleet->births[place];
        move_in_order(snapshot, place);
        summary_values(&fleet->senders[place], snapshot->limits, &snapshot->of[place]);
        snapshot->revision[place] = fleet->revisions[place];
        summary_at(&snapshot->of[place], now);
        snapshot->taken[place] = STATE_COUNT; // of no state: changed at the next take
        any = true;
    }
    if (any) snapshot->order_revision++;
    return any;
}

// The orders copied out of the summaries by place, the trouble order a
// stable partition of the RIDs' order by summary_rank, and the counts of
// the senders in service.
static void arrange(SNAPSHOT_T *snapshot) {
    int count = snapshot->count;
    for (int i = 0; i < count; i++) {
        int place = snapshot->rid_order[i];
        snapshot->by_rid[i] = snapshot->of[place];
        snapshot->rid_at[place] = (int16_t)i;
    }
    bool moved = count != snapshot->ordered_count;
    snapshot->ordered_count = count;
    int next = 0;
    for (int rank = 0; rank <= STATE_COUNT; rank++)
        for (int i = 0; i < count; i++) {
            if (summary_rank(&snapshot->by_rid[i]) != rank) continue;
            int place = snapshot->rid_order[i];
            moved = moved || snapshot->trouble_order[next] != place;
            snapshot->trouble_order[next] = (int16_t)place;
            snapshot->trouble_at[place] = (int16_t)next;
            snapshot->by_trouble[next++] = snapshot->by_rid[i];
        }
    if (moved) snapshot->order_revision++;
    snapshot->silent = snapshot->low = snapshot->weak = 0;
    for (int i = 0; i < count; i++) {
        const SUMMARY_T *summary = &snapshot->by_rid[i];
        if (summary->retired) continue;
        snapshot->silent += summary->state == STATE_SILENT;
        snapshot->low += summary->low;
        snapshot->weak += summary->weak;
    }
}

// What differs from the take before: new senders, and states that turned.
static void mark_changes(SNAPSHOT_T *snapshot) {
    snapshot->changed_count = 0;
    for (int place = 0; place < snapshot->count; place++) {
        SENDER_STATE state = snapshot->of[place].state;
        bool changed = place >= snapshot->taken_count || state != snapshot->taken[place];
        snapshot->changed[place] = changed;
        snapshot->changed_count += changed;
        snapshot->taken[place] = state;
    }
    snapshot->taken_count = snapshot->count;
}

void snapshot_start(SNAPSHOT_T *snapshot, const FLEET_T *fleet, const LIMITS_T *limits,
                    int64_t now) {
    memset(snapshot, 0, sizeof *snapshot);
    snapshot->fleet = fleet;
    snapshot->limits = limits;
    snapshot->now = now;
    add_new(snapshot, now);
    arrange(snapshot);
    mark_changes(snapshot);
    memset(snapshot->changed, 0, sizeof snapshot->changed);
    snapshot->changed_count = 0;
}

void snapshot_take(SNAPSHOT_T *snapshot, int64_t now) {
    snapshot->now = now;
    (void)take_reborn(snapshot, now);
    for (int place = 0; place < snapshot->count; place++)
        refresh(snapshot, place, now);
    add_new(snapshot, now);
    arrange(snapshot);
    mark_changes(snapshot);
}

bool snapshot_heard(SNAPSHOT_T *snapshot, const SENDER_T *sender, int64_t now) {
    int place = sender_place(snapshot, sender);
    if (place >= snapshot->count || take_reborn(snapshot, now)) {
        add_new(snapshot, now);
        refresh(snapshot, place, now);
        arrange(snapshot);
        return true;
    }
    SUMMARY_T before = snapshot->of[place];
    refresh(snapshot, place, now);
    const SUMMARY_T *after = &snapshot->of[place];
    bool turned =
        after->state != before.state || after->low != before.low || after->weak != before.weak;
    if (turned) {
        arrange(snapshot);
    } else {
        snapshot->by_rid[snapshot->rid_at[place]] = *after;
        snapshot->by_trouble[snapshot->trouble_at[place]] = *after;
    }
    return turned;
}
