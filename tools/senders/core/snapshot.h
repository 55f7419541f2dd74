// The senders at a moment, as every output of quellbeam-senders sees them:
// each sender's summary made once, in the order of the RIDs and in the
// order of trouble first (silent, low, weak, then ok, the RIDs' order
// within each), the counts of the states, and what changed since the
// snapshot before.
//
// snapshot_take, once a tick, makes each sender's values again only where
// its packets changed them (FLEET_T.revisions) and otherwise only what the
// time makes of them (summary_at). A packet heard between two ticks
// updates only its own sender (snapshot_heard), and puts the trouble order
// in order again only when the sender is new or its state, low or weak
// turned. A place that the fleet gave to another sender (FLEET_T.births)
// is a new sender to the snapshot: in the RIDs' order at its new RID, of
// the changes of the next take, and the order's revision moves. Everything
// has a fixed size: one snapshot holds a summary of
// MAX_SENDERS senders three times (by place and in each order).
#pragma once

#include <stdint.h>

#include "tools/senders/core/fleet.h"

struct SNAPSHOT_T {
    const FLEET_T *fleet;
    const LIMITS_T *limits;
    int64_t now; // of the latest take
    int count;   // the senders in it
    SUMMARY_T by_rid[MAX_SENDERS];
    SUMMARY_T by_trouble[MAX_SENDERS];
    // As the live view's top line counts them: silent by state, low and
    // weak whatever the state.
    int silent, low, weak;
    // By place in the fleet: new, or of another state than at the take
    // before; and how many are.
    bool changed[MAX_SENDERS];
    int changed_count;
    // One more whenever the trouble order names other senders or names
    // them in another order.
    uint64_t order_revision;
    // A live input is giving lines from well behind the clock, a backlog:
    // no events are found and MQTT says nothing of the senders until it has
    // caught up (read/reading.h). Set by the reading loop alone.
    bool replaying;

    // What the next take and packet work from.
    SUMMARY_T of[MAX_SENDERS];          // by place in the fleet
    int16_t rid_order[MAX_SENDERS];     // places, in the order of by_rid
    int16_t trouble_order[MAX_SENDERS]; // places, in the order of by_trouble
    int16_t rid_at[MAX_SENDERS];        // by place: where it is in by_rid
    int16_t trouble_at[MAX_SENDERS];    // by place: where it is in by_trouble
    uint32_t revision[MAX_SENDERS];     // by place: of the sender when its values were made
    SENDER_STATE taken[MAX_SENDERS];    // by place: its state at the latest take
    uint32_t born[MAX_SENDERS];         // by place: the fleet's births when it came
    int taken_count;                    // the senders at the latest take
    int ordered_count;                  // the senders of trouble_order
};

// snapshot_start   - the senders of fleet, judged by limits, at now, with
//                    nothing changed
// snapshot_take    - the senders at now; changed is what differs from the
//                    take before
// snapshot_heard   - after a packet of sender was kept at now: its summary
//                    anew, and the orders where they change; whether its
//                    state, low or weak turned, or it is new (in a
//                    place of another sender's too)
// snapshot_summary - the summary of the sender at place in the fleet
// place_of         - the place in the fleet of summary's sender
void snapshot_start(SNAPSHOT_T *snapshot, const FLEET_T *fleet, const LIMITS_T *limits,
                    int64_t now);
void snapshot_take(SNAPSHOT_T *snapshot, int64_t now);
bool snapshot_heard(SNAPSHOT_T *snapshot, const SENDER_T *sender, int64_t now);
const SUMMARY_T *snapshot_summary(const SNAPSHOT_T *snapshot, int place);
int place_of(const SNAPSHOT_T *snapshot, const SUMMARY_T *summary);
