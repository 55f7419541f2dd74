/*
 * Compares what the snapshot and the sender's judgements say now with the marks the fleet keeps,
 * and passes changes to found. The marks are updated along the way, so a lasting state is said
 * once. The silent mark that events_tick sets is what lets events_heard say back later.
 */
#include "tools/senders/core/events.h"

#include <iterator>

const char *event_name(EVENT_KIND kind) {
    // Indexed by kind, so the order must follow EVENT_KIND; the assert checks only the count.
    static const char *const NAMES[] = {"silent", "back", "low", "weak", "ok", "battery"};
    static_assert(std::size(NAMES) == EVENT_BATTERY + 1, "every event named");
    return NAMES[kind];
}

static void say_event(const SNAPSHOT_T *snapshot, EVENT_FOUND found, EVENT_KIND kind, int place,
                      int64_t age, int64_t at, int64_t now) {
    // Lives only for the call: found must copy what it wants to keep.
    EVENT_T event = {kind, place, age, at, now};
    found(snapshot, &event);
}

void events_heard(FLEET_T *fleet, const SNAPSHOT_T *snapshot, int place, int64_t now,
                  EVENT_FOUND found) {
    const SENDER_T *sender = &fleet->senders[place];
    ALERT_MARK_T *mark = &fleet->marks[place];
    int64_t at = sender->last_time;
    if (snapshot_summary(snapshot, place)->retired) return;
    bool back = mark->silent && sender->last_time > mark->heard &&
                snapshot_summary(snapshot, place)->state != STATE_SILENT;
    if (back) {
        mark->silent = false;
        // Needs the old heard, so it precedes the update below: heard 1000 and a packet at 4600
        // give age 3600.
        say_event(snapshot, found, EVENT_BACK, place, sender->last_time - mark->heard, at, now);
    }
    mark->heard = sender->last_time;
    if (sender->low && !mark->low) say_event(snapshot, found, EVENT_LOW, place, 0, at, now);
    if (sender->weak && !mark->weak) say_event(snapshot, found, EVENT_WEAK, place, 0, at, now);
    // Taken before the marks are overwritten; low ending while weak holds says no ok yet.
    bool was_troubled = mark->low || mark->weak;
    if (was_troubled && !sender->low && !sender->weak)
        say_event(snapshot, found, EVENT_OK, place, 0, at, now);
    mark->low = sender->low;
    mark->weak = sender->weak;
    // A new battery since the first that the marks knew of.
    if (mark->battery && sender->battery_since > mark->battery)
        say_event(snapshot, found, EVENT_BATTERY, place, 0, sender->battery_since, now);
    mark->battery = sender->battery_since;
}

void events_tick(FLEET_T *fleet, const SNAPSHOT_T *snapshot, EVENT_FOUND found) {
    for (int place = 0; place < snapshot->count; place++) {
        const SUMMARY_T *summary = snapshot_summary(snapshot, place);
        ALERT_MARK_T *mark = &fleet->marks[place];
        if (summary->state != STATE_SILENT || mark->silent || summary->retired) continue;
        // heard stays untouched, as back measures its age from it.
        mark->silent = true;
        say_event(snapshot, found, EVENT_SILENT, place, summary->age, snapshot->now, snapshot->now);
    }
}
