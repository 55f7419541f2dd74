#include "tools/senders/out/shell.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "text/expand.h"
#include "text/output.h"
#include "text/time_text.h"

enum { COMMAND_SIZE = 4096, RESULT_SIZE = COMMAND_SIZE + 64, NOTE_SIZE = RESULT_SIZE + 32 };

static const char *command;
static const FORM_T *results;
static const char *output; // the commands' output, NULL for standard output
// Whose marks hold what each sender was when last looked at.
static FLEET_T *fleet;

void alerts_start(FLEET_T *senders, const char *template_text, const FORM_T *form, bool into_log) {
    fleet = senders;
    command = template_text;
    results = form;
    output = into_log ? ACTIVITY_LOG : NULL;
}

static void note(int64_t now, const char *text) {
    char stamp[TIME_TEXT_SIZE], line[NOTE_SIZE];
    (void)snprintf(line, sizeof line, "[%s] %s", time2str(stamp, sizeof stamp, now), text);
    results->note(line);
}

// A command that does not fit is not run: cut short it would be another
// command, as in the monitor; the log says so. Once a stop signal has come,
// no command runs: the program is on its way to its end. at is the event's
// time, for the log.
static void run(const VIEW_T *view, const SENDER_T *sender, const char *event, int64_t age,
                int64_t at) {
    if (stop_signal()) return;
    char age_text[VALUE_SIZE], text[COMMAND_SIZE], result[RESULT_SIZE];
    (void)snprintf(age_text, sizeof age_text, "%" PRId64, age);
    const EXTRA_VALUE_T extras[] = {{"EVENT", event}, {"AGE", age_text}};
    bool cut;
    // ${PKT}: the sender's packets so far, where the monitor has its burst's.
    packets = (int32_t)(sender->packets < INT32_MAX ? sender->packets : INT32_MAX);
    (void)expand_unlogged(text, sizeof text, command, sender->last_time, &sender->last_packet, &cut,
                          extras, 2);
    if (cut) {
        int length = snprintf(result, sizeof result, "refused, longer than %d characters: %s...",
                              (int)sizeof text - 1, text);
        activity_log(at, result, (size_t)length);
        (void)snprintf(result, sizeof result, "[ERROR] system(): command longer than %d characters",
                       (int)sizeof text - 1);
        note(view->now, result);
        return;
    }
    activity_log(at, text, strlen(text));
    // The command's own output must land after the program's earlier lines.
    output_flush();
    int status = run_command(text, INTERRUPT_ENDS_ALL, output);
    (void)snprintf(result, sizeof result, "system(\"%s\") = %d", text, status);
    note(view->now, result);
}

// Back only when the sender's latest time has moved, and past its silence:
// a late packet older than its latest (a receiver that delays, a clock
// behind) leaves it silent and runs nothing, and so does one newer but
// still older than the silence.
static bool heard_again(const VIEW_T *view, const SENDER_T *sender, const ALERT_MARK_T *state) {
    if (!state->silent || sender->last_time <= state->heard) return false;
    SUMMARY_T summary;
    sender_summary(sender, view->now, view->limits, &summary);
    return summary.state != STATE_SILENT;
}

// Low and weak as the sender's judgements turn; ok once neither holds of
// a sender that was low or weak. What it was is that of its last packet.
void alerts_heard(const VIEW_T *view, const SENDER_T *sender) {
    if (!command) return;
    ALERT_MARK_T *state = &fleet->marks[sender - fleet->senders];
    int64_t at = sender->last_time;
    if (heard_again(view, sender, state)) {
        state->silent = false;
        run(view, sender, "back", sender->last_time - state->heard, at);
    }
    state->heard = sender->last_time;
    if (sender->low && !state->low) run(view, sender, "low", 0, at);
    if (sender->weak && !state->weak) run(view, sender, "weak", 0, at);
    bool was_troubled = state->low || state->weak;
    if (was_troubled && !sender->low && !sender->weak) run(view, sender, "ok", 0, at);
    state->low = sender->low;
    state->weak = sender->weak;
}

void alerts_check(const VIEW_T *view) {
    if (!command) return;
    for (int i = 0; i < view->fleet->count; i++) {
        SUMMARY_T summary;
        sender_summary(&view->fleet->senders[i], view->now, view->limits, &summary);
        if (summary.state != STATE_SILENT || fleet->marks[i].silent) continue;
        fleet->marks[i].silent = true;
        run(view, &view->fleet->senders[i], "silent", summary.age, view->now);
    }
}
