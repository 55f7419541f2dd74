#include "tools/senders/out/shell.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "text/expand.h"
#include "text/output.h"
#include "text/time_text.h"
#include "tools/senders/out/outputs.h"

enum { COMMAND_SIZE = 4096, RESULT_SIZE = COMMAND_SIZE + 64, NOTE_SIZE = RESULT_SIZE + 32 };

static const char *command;
static const char *output; // the commands' output, NULL for standard output

static bool wanted(const SENDERS_OPTIONS_T *options) {
    return options->shell && options->file_count == 0;
}

static bool start(const SENDERS_OPTIONS_T *options, FLEET_T *) {
    command = options->shell;
    output = options->form == LIVE_FORM ? ACTIVITY_LOG : NULL;
    return true;
}

static void note(int64_t now, const char *text) {
    char stamp[TIME_TEXT_SIZE], line[NOTE_SIZE];
    (void)snprintf(line, sizeof line, "[%s] %s", time2str(stamp, sizeof stamp, now), text);
    outputs_note(line);
}

// A command that does not fit is not run: cut short it would be another
// command, as in the monitor; the log says so. Once a stop signal has come,
// no command runs: the program is on its way to its end.
static void run(const SNAPSHOT_T *snapshot, const EVENT_T *event) {
    if (stop_signal()) return;
    const SENDER_T *sender = &snapshot->fleet->senders[event->place];
    char age[VALUE_SIZE], count[VALUE_SIZE], text[COMMAND_SIZE], result[RESULT_SIZE];
    (void)snprintf(age, sizeof age, "%" PRId64, event->age);
    // ${PKT}: the sender's packets so far, where the monitor has its burst's.
    (void)snprintf(count, sizeof count, "%" PRId32,
                   (int32_t)(sender->packets < INT32_MAX ? sender->packets : INT32_MAX));
    const EXTRA_VALUE_T extras[] = {
        {"EVENT", event_name(event->kind)}, {"AGE", age}, {"PKT", count}};
    bool cut;
    (void)expand_unlogged(text, sizeof text, command, sender->last_time, &sender->last_packet, &cut,
                          extras, 3);
    if (cut) {
        int length = snprintf(result, sizeof result, "refused, longer than %d characters: %s...",
                              (int)sizeof text - 1, text);
        activity_log(event->at, result, (size_t)length);
        (void)snprintf(result, sizeof result, "[ERROR] system(): command longer than %d characters",
                       (int)sizeof text - 1);
        note(event->noticed, result);
        return;
    }
    activity_log(event->at, text, strlen(text));
    // The command's own output must land after the program's earlier lines.
    output_flush();
    int status = run_command(text, INTERRUPT_ENDS_ALL, output);
    (void)snprintf(result, sizeof result, "system(\"%s\") = %d", text, status);
    note(event->noticed, result);
}

const OUTPUT_T shell_output = {
    wanted, start, OUTPUT_REFUSED, NULL, run, NULL, NULL, NULL, NULL, NULL,
};
