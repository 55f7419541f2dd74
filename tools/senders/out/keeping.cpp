#include "tools/senders/out/keeping.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/files.h"
#include "tools/senders/out/state_file.h"

enum { WHY_SIZE = 4096 + 256, BAD_PATH_SIZE = 4096 + 8 };

static const char *path; // of -state, or NULL
static bool told_unsaved;
static int64_t saved_at;    // the tick of the latest save
static int64_t saved_lines; // the lines read by then
static int saved_count;     // the senders by then
static SENDER_STATE saved_states[MAX_SENDERS];

// The file that is no state goes aside, so that nothing the user may want
// is lost, and the next save does not fail on it.
static void move_aside(const char *why) {
    char bad[BAD_PATH_SIZE];
    int length = snprintf(bad, sizeof bad, "%s.bad", path);
    bool moved = length > 0 && (size_t)length < sizeof bad && file_replace(path, bad) == 0;
    if (moved)
        (void)fprintf(stderr,
                      "quellbeam-senders: -state \"%s\": no state file (%s): moved to \"%s\", "
                      "starting with no senders\n",
                      path, why, bad);
    else
        (void)fprintf(stderr,
                      "quellbeam-senders: -state \"%s\": no state file (%s), and it cannot be "
                      "moved aside (%s): starting with no senders\n",
                      path, why, strerror(errno));
}

// The states that a tick compares with, as they were at the latest save.
static void note_saved(const VIEW_T *view) {
    saved_at = view->now;
    saved_lines = view->fleet->totals.lines;
    saved_count = view->fleet->count;
    for (int i = 0; i < view->fleet->count; i++) {
        SUMMARY_T summary;
        sender_summary(&view->fleet->senders[i], view->now, view->limits, &summary);
        saved_states[i] = summary.state;
    }
}

void keeping_start(const SENDERS_OPTIONS_T *options, FLEET_T *fleet) {
    path = options->state;
    if (!path) return;
    char why[WHY_SIZE];
    switch (state_load(path, fleet, why, sizeof why)) {
    case STATE_READ_OK:
    case STATE_MISSING:
        break;
    case STATE_NO_STATE:
        move_aside(why);
        break;
    case STATE_UNREADABLE:
        (void)fprintf(stderr, "quellbeam-senders: -state: %s: starting with no senders\n", why);
        break;
    }
    VIEW_T view = {fleet, 0, &options->limits};
    note_saved(&view);
    saved_at = INT64_MIN; // the first tick sets the clock's time
}

static void save(const VIEW_T *view) {
    char why[WHY_SIZE];
    if (state_save(path, view->fleet, why, sizeof why)) {
        told_unsaved = false;
    } else if (!told_unsaved) {
        (void)fprintf(stderr, "quellbeam-senders: -state: %s: the state is not saved\n", why);
        told_unsaved = true;
    }
    note_saved(view);
}

static bool state_changed(const VIEW_T *view) {
    if (view->fleet->count != saved_count) return true;
    for (int i = 0; i < view->fleet->count; i++) {
        SUMMARY_T summary;
        sender_summary(&view->fleet->senders[i], view->now, view->limits, &summary);
        if (summary.state != saved_states[i]) return true;
    }
    return false;
}

void keeping_tick(const VIEW_T *view) {
    if (!path) return;
    if (saved_at == INT64_MIN) saved_at = view->now;
    bool due = view->now - saved_at >= SAVE_SECONDS && view->fleet->totals.lines != saved_lines;
    if (due || state_changed(view)) save(view);
}

void keeping_finish(const VIEW_T *view) {
    if (path) save(view);
}
