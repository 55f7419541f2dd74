#include "tools/senders/out/keeping.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/files.h"
#include "platform/platform.h"
#include "tools/capture/say.h"
#include "tools/senders/out/state_file.h"
#include "tools/senders/out/whole_file.h"

enum { WHY_SIZE = 4096 + 256, BAD_PATH_SIZE = 4096 + 8 };

static const char *path; // of -state
static bool told_unsaved;
static int64_t saved_at;    // the tick of the latest save, INT64_MIN before the first tick
static int64_t saved_lines; // the lines read by then
static bool events_since;   // an event was found since the latest save

// The file that is no state goes aside, so that nothing the user may want
// is lost, and the next save does not fail on it.
static void move_aside(const char *why) {
    char bad[BAD_PATH_SIZE];
    int length = snprintf(bad, sizeof bad, "%s.bad", path);
    bool moved = length > 0 && (size_t)length < sizeof bad && file_replace(path, bad) == 0;
    if (moved)
        say("quellbeam-senders: -state \"%s\": no state file (%s): moved to \"%s\", "
            "starting with no senders",
            path, why, bad);
    else
        say("quellbeam-senders: -state \"%s\": no state file (%s), and it cannot be "
            "moved aside (%s): starting with no senders",
            path, why, strerror(errno));
}

static bool wanted(const SENDERS_OPTIONS_T *options) {
    return options->state != NULL;
}

// One program a state: a second would save over the first's senders. A
// lock that cannot be made (a folder that is not there or cannot be
// written) keeps nothing from starting: no save can be made there either,
// which the saves say.
static bool held(void) {
    if (whole_hold(path) != 1) return true;
    say("quellbeam-senders: -state \"%s\": in use by another quellbeam-senders: not starting",
        path);
    return false;
}

// Senders saved as heard after the clock's time, by more than its margin,
// are heard now: until the clock came to their times, no packet of theirs
// would be younger, nor their age more than 0.
static void pulled_back(FLEET_T *fleet) {
    int64_t now = clock_now(), latest = INT64_MIN;
    for (int i = 0; i < fleet->count; i++)
        if (fleet->senders[i].last_time > latest) latest = fleet->senders[i].last_time;
    if (latest <= now + FUTURE_SECONDS) return;
    int count = fleet_pull_back(fleet, now + FUTURE_SECONDS, now);
    say("quellbeam-senders: -state \"%s\": %d %s heard up to %lld s after the clock's time: "
        "taken as heard now",
        path, count, count == 1 ? "sender" : "senders", (long long)(latest - now));
}

static bool start(const SENDERS_OPTIONS_T *options, FLEET_T *fleet) {
    path = options->state;
    if (!held()) return false;
    (void)whole_clear(path);
    char why[WHY_SIZE];
    switch (state_load(path, fleet, why, sizeof why)) {
    case STATE_READ_OK:
        pulled_back(fleet);
        break;
    case STATE_MISSING:
        break;
    case STATE_NO_STATE:
        move_aside(why);
        break;
    case STATE_UNREADABLE:
        say("quellbeam-senders: -state: %s: left as it is, not starting", why);
        return false;
    }
    saved_at = INT64_MIN; // the first tick sets the clock's time
    saved_lines = fleet->totals.lines;
    return true;
}

static void save(const SNAPSHOT_T *snapshot) {
    char why[WHY_SIZE];
    if (state_save(path, snapshot->fleet, why, sizeof why))
        told_unsaved = false;
    else
        (void)say_once(&told_unsaved, "quellbeam-senders: -state: %s: the state is not saved", why);
    saved_at = snapshot->now;
    saved_lines = snapshot->fleet->totals.lines;
    events_since = false;
}

static void event(const SNAPSHOT_T *, const EVENT_T *) {
    events_since = true;
}

// After the events of the tick, so that the state saved knows what they said.
static void tick(const SNAPSHOT_T *snapshot) {
    if (saved_at == INT64_MIN) saved_at = snapshot->now;
    bool due =
        snapshot->now - saved_at >= SAVE_SECONDS && snapshot->fleet->totals.lines != saved_lines;
    if (due || snapshot->changed_count > 0 || events_since) save(snapshot);
}

static bool finish(const SNAPSHOT_T *snapshot) {
    save(snapshot);
    return true;
}

const OUTPUT_T state_output = {
    wanted, start, OUTPUT_REFUSED, NULL, event, tick, finish, NULL, NULL, NULL,
};
