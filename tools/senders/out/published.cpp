/*
 * Turns what is seen of a sender into flags for what must be sent; the publisher does the sending
 * and clears a flag once its messages went. For a place it calls published_reborn first, then
 * published_appears, and published_look only when that returned true.
 */
#include "tools/senders/out/published.h"

#include <stdio.h>
#include <string.h>

bool published_owes(const PUBLISHED_T *owed) {
    if (owed->removal_due || owed->retire_due) return true;
    return !owed->retired && (owed->configs_due || owed->availability_due || owed->state_now);
}

void owe_sender(PUBLISHED_T *owed, bool discovery) {
    owed->configs_due = discovery;
    owed->availability_due = owed->state_due = owed->state_now = true;
}

bool published_reborn(PUBLISHED_T *owed, uint32_t births) {
    if (owed->born == births) return false;
    bool removal_due = owed->removal_due || owed->appeared;
    // When A is in MQTT and its place goes to B and then to C before the removal went, gone_rid
    // stays A's: nothing of B was published, as the removal goes first.
    uint32_t gone_rid = owed->removal_due ? owed->gone_rid : owed->rid;
    *owed = PUBLISHED_T{};
    owed->born = births;
    owed->removal_due = removal_due;
    owed->gone_rid = gone_rid;
    return removal_due;
}

bool published_appears(PUBLISHED_T *owed, const SENDER_T *sender, int64_t mqtt_after,
                       bool discovery) {
    if (owed->appeared) return true;
    if (sender->packets < mqtt_after) return false;
    owed->appeared = true;
    owed->rid = sender->rid;
    owe_sender(owed, discovery);
    owed->online = true;
    return true;
}

// Retired, it is owed its removal (a sender that appears retired too: an
// earlier run may have left its configs on the broker); no longer retired,
// everything again; of another name or place, its configs. False while it
// is retired.
static bool look_rule(PUBLISHED_T *owed, const SUMMARY_T *summary, bool discovery) {
    if (summary->retired != owed->retired) {
        // Coming back also drops a removal not yet sent.
        owed->retired = owed->retire_due = summary->retired;
        if (!owed->retired) owe_sender(owed, discovery);
    }
    const char *name = summary->rule ? summary->rule->name : "";
    const char *place = summary->rule ? summary->rule->place : "";
    // Compared while retired as well, so that the configs sent on its return carry the current
    // name and place.
    if (strcmp(name, owed->name) != 0 || strcmp(place, owed->place) != 0) {
        (void)snprintf(owed->name, sizeof owed->name, "%s", name);
        (void)snprintf(owed->place, sizeof owed->place, "%s", place);
        owed->configs_due = discovery;
    }
    return !owed->retired;
}

void published_look(PUBLISHED_T *owed, const SUMMARY_T *summary, bool discovery) {
    if (!look_rule(owed, summary, discovery)) return;
    // owed->state is the one last sent and does not change here, so each look sets the flags again
    // until the new state goes.
    if (summary->state != owed->state) owed->state_now = owed->state_due = true;
    bool online = summary->state != STATE_SILENT;
    if (online != owed->online) {
        owed->online = online;
        owed->availability_due = owed->state_now = owed->state_due = true;
    }
}
