// The events of the senders while a live input streams: a sender turns
// silent, is heard again (back), turns low or weak, or is well again (ok:
// neither low nor weak any more, after it was one of them), or has a new
// battery (its PWR rose by BATTERY_RISE_MV at once: fleet.h). They are found
// here once, from the snapshot, and handed to every output that takes
// events (out/output.h); -shell runs its command for each.
//
// Low and weak follow the sender's judgements (fleet.h), which hold until
// the battery or the link is their margin above the limit: a value at the
// limit, with the noise of any reading, says its event once. Back needs the
// sender's latest time to have moved, and past its silence: a late packet
// older than its latest (a receiver that delays, a clock behind) leaves it
// silent, and so does one newer but still older than the silence.
//
// A retired sender (rules.h) says none, and its marks stay as they were.
//
// What the events knew of each sender is its marks in the fleet, which the
// state keeps (-state), so that a run after a restart neither says an
// event again nor misses one.
#pragma once

#include <stdint.h>

#include "tools/senders/core/snapshot.h"

enum EVENT_KIND { EVENT_SILENT, EVENT_BACK, EVENT_LOW, EVENT_WEAK, EVENT_OK, EVENT_BATTERY };

struct EVENT_T {
    EVENT_KIND kind;
    int place;       // of its sender in the fleet
    int64_t age;     // silent: seconds not heard; back: that it had not been heard for; else 0
    int64_t at;      // its time: of the packet, or of the tick that found the silence
    int64_t noticed; // the clock's second when it was found
};

typedef void (*EVENT_FOUND)(const SNAPSHOT_T *snapshot, const EVENT_T *event);

// event_name   - "silent", "back", "low", "weak", "ok" or "battery"
// events_heard - after a packet of the sender at place was kept and
//                snapshot_heard made its summary at now: back, low, weak,
//                ok and battery, each to found, the marks of fleet (the snapshot's)
//                kept up to date
// events_tick  - after each snapshot_take: every sender found silent
void events_heard(FLEET_T *fleet, const SNAPSHOT_T *snapshot, int place, int64_t now,
                  EVENT_FOUND found);
void events_tick(FLEET_T *fleet, const SNAPSHOT_T *snapshot, EVENT_FOUND found);
const char *event_name(EVENT_KIND kind);
