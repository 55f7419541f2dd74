#include "tools/senders/out/keeping.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/files.h"
#include "tools/capture/say.h"
#include "tools/senders/out/state_file.h"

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

static bool start(const SENDERS_OPTIONS_T *options, FLEET_T *fleet) {
    path = options->state;
    char why[WHY_SIZE];
    switch (state_load(path, fleet, why, sizeof why)) {
    case STATE_READ_OK:
    case STATE_MISSING:
        break;
    case STATE_NO_STATE:
        move_aside(why);
        break;
    case STATE_UNREADABLE:
        say("quellbeam-senders: -state: %s: starting with no senders", why);
        break;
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
