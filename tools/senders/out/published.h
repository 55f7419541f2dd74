// What MQTT has of each sender and what it is owed (publisher.h), by its
// place in the fleet: the publisher's bookkeeping, apart from the link.
//
// A sender is owed its configs, availability and state as it appears, and
// again whenever the broker or Home Assistant may have lost them; the
// removal of what a sender before it left, when its place went to another;
// and, as the owner's rules say (rules.h, made anew at a reload), the
// removal of its own retained topics while it is retired, everything again
// when it is no longer, and its configs again when its name or place
// changes. Its topics and ids stay by RID, so a new name never orphans an
// entity.
#pragma once

#include <stdint.h>

#include "tools/senders/core/fleet.h"
#include "tools/senders/core/rules.h"

struct PUBLISHED_T {
    bool appeared;         // it is in MQTT
    bool configs_due;      // its discovery configs
    bool availability_due; //
    bool state_due;        // its values changed since its state went
    bool state_now;        // at once, not after the pause
    bool online;           // its availability, as last decided
    SENDER_STATE state;    // of the state that went last
    int64_t state_at_ms;   // when it went
    // The place's births (FLEET_T.births) when it was looked at last, and
    // the RID that appeared in it; a sender whose place went to another
    // owes the removal of its retained topics, gone_rid's, before the new
    // one appears.
    uint32_t born;
    uint32_t rid;
    bool removal_due;
    uint32_t gone_rid;
    // Retired: out of MQTT, its own retained topics removed (retire_due
    // until they are), and nothing more of it until it is not.
    bool retired;
    bool retire_due;
    // The name and place of its configs, as its rule last gave them.
    char name[NAME_SIZE];
    char place[NAME_SIZE];
};

// published_owes    - whether a removal, its configs, availability or state
//                     are owed at once (its state after the pause is not)
// owe_sender        - everything of it owed again, as at its appearance;
//                     its configs only with discovery
// published_reborn  - the place's births now: when they moved, the sender
//                     before is owed its removal (a removal still owed
//                     stays owed: it is of the sender that MQTT has) and
//                     the new one starts as though never seen; whether a
//                     removal is owed then
// published_appears - in MQTT from its packet of mqtt_after on; false
//                     before
// published_look    - the sender appeared, was heard or the tick looked at
//                     it: its rule, and its state and availability, as
//                     summary has them
bool published_owes(const PUBLISHED_T *owed);
void owe_sender(PUBLISHED_T *owed, bool discovery);
bool published_reborn(PUBLISHED_T *owed, uint32_t births);
bool published_appears(PUBLISHED_T *owed, const SENDER_T *sender, int64_t mqtt_after,
                       bool discovery);
void published_look(PUBLISHED_T *owed, const SUMMARY_T *summary, bool discovery);
