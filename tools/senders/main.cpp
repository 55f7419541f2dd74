// quellbeam-senders: every sender that the monitor's output or
// quellbeam-decode's records show, with its packets, gaps, link and battery,
// as a table at the end of the input or live while it streams, and a command
// when one falls silent, is heard again or runs low.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "platform/streams.h"
#include "text/output.h"
#include "tools/capture/say.h"
#include "tools/senders/core/snapshot.h"
#include "tools/senders/options.h"
#include "tools/senders/out/outputs.h"
#include "tools/senders/read/reading.h"
#include "tools/senders/read/rules_reload.h"

enum { STATUS_DONE = 0, STATUS_USAGE = 1, STATUS_TROUBLE = 2 };

// The state lives for the whole run; the fleet and the snapshot are too
// large for a stack.
static SENDERS_OPTIONS_T options;
static FLEET_T fleet;
static SNAPSHOT_T snapshot;

// What standard output shows is the program's result: a write of it that
// failed, however many, gets one message and status 2, as in
// quellbeam-decode. A reader that went away is a normal end.
static bool output_written(void) {
    int error = output_failure();
    if (!error || error == EPIPE) return true;
    say("quellbeam-senders: write(): %s", strerror(error));
    return false;
}

// An input of lines none of which the program knows, such as the CSV of
// quellbeam-decode, is most likely the wrong one: its table would be empty
// without a word why. An empty input says nothing, and is nothing wrong.
static void warn_unknown_input(const TOTALS_T *totals) {
    if (totals->lines == 0 || totals->known_lines > 0) return;
    say("quellbeam-senders: no line of the input was the monitor's output or "
        "a record of quellbeam-decode");
}

int main(int argc, char **argv) {
    // A closed standard output fails every write, as in quellbeam-decode,
    // rather than take the result in silence as the null device would.
    if (!console_open()) output_closed();
    platform_start();
    prepare_streams();
    // A faulty command line gets the usage text and status 1.
    if (!parse_senders_options(&options, argc, argv)) {
        print_senders_usage();
        output_flush();
        return STATUS_USAGE;
    }
    if (!rules_start(&options)) return STATUS_TROUBLE;
    fleet_start(&fleet, &options.limits);
    // The outputs in the table's order: the senders of the last run from
    // -state before anything is read; a link or a server that cannot be
    // opened is said at once (status 2), and so is a form that cannot be
    // shown, such as the live view without a terminal (status 1), before
    // the live view takes the terminal.
    int refusal = outputs_start(&options, &fleet);
    if (refusal) return refusal;
    snapshot_start(&snapshot, &fleet, &options.limits, clock_now());
    // Ctrl-C and SIGTERM end the reading, of files too, and a command that
    // runs; the outputs still get what was read (the report leaves the old).
    READING_T reading = {&fleet, &options, &snapshot, 0};
    bool trouble = options.file_count > 0 ? !read_files(&reading)
                   : options.subscribe    ? read_subscription(&reading) < 0
                                          : read_standard_input(&reading) < 0;
    // The senders as they were at the end, also after Ctrl-C.
    snapshot_take(&snapshot, reading.now);
    trouble = !outputs_finish(&snapshot) || trouble;
    warn_unknown_input(&fleet.totals);
    trouble = !output_written() || trouble;
    if (stop_signal()) stop_now(stop_signal());
    return trouble ? STATUS_TROUBLE : STATUS_DONE;
}
