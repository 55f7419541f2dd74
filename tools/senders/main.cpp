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
#include "tools/senders/core/fleet.h"
#include "tools/senders/form/form.h"
#include "tools/senders/options.h"
#include "tools/senders/out/http.h"
#include "tools/senders/out/keeping.h"
#include "tools/senders/out/metrics.h"
#include "tools/senders/out/prom_file.h"
#include "tools/senders/out/publisher.h"
#include "tools/senders/out/shell.h"
#include "tools/senders/read/reading.h"

enum { STATUS_DONE = 0, STATUS_USAGE = 1, STATUS_TROUBLE = 2 };

// The state lives for the whole run; the fleet is too large for a stack.
static SENDERS_OPTIONS_T options;
static FLEET_T fleet;

static const FORM_T *form_of(SENDERS_FORM form) {
    switch (form) {
    case CSV_FORM:
        return &csv_form;
    case JSON_FORM:
        return &json_form;
    case LIVE_FORM:
        return &live_form;
    case HTML_FORM:
        return &html_form;
    case TABLE_FORM:
        break;
    }
    return &table_form;
}

// What standard output shows is the program's result: a write of it that
// failed, however many, gets one message and status 2, as in
// quellbeam-decode. A reader that went away is a normal end.
static bool output_written(void) {
    int error = output_failure();
    if (!error || error == EPIPE) return true;
    (void)fprintf(stderr, "quellbeam-senders: write(): %s\n", strerror(error));
    return false;
}

// An input of lines none of which the program knows, such as the CSV of
// quellbeam-decode, is most likely the wrong one: its table would be empty
// without a word why. An empty input says nothing, and is nothing wrong.
static void warn_unknown_input(const TOTALS_T *totals) {
    if (totals->lines == 0 || totals->known_lines > 0) return;
    (void)fprintf(stderr, "quellbeam-senders: no line of the input was the monitor's output or "
                          "a record of quellbeam-decode\n");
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
    // The live view without a terminal says so, with status 1, and so does
    // a report without files or one that cannot be made.
    const FORM_T *form = form_of(options.form);
    // A link that cannot be opened (its password file, a build without
    // MQTT) is said at once, before the live view takes the terminal.
    if (!publisher_start(&options, &fleet, form)) return STATUS_TROUBLE;
    // And so is a server of -http that cannot be started, or must not be.
    if (!http_start(&options, &fleet)) return STATUS_TROUBLE;
    if (!form->start(&options)) return STATUS_USAGE;
    fleet_start(&fleet, &options.limits);
    // The senders of the last run, from -state, before anything is read.
    keeping_start(&options, &fleet);
    metrics_start(&options);
    prom_start(&options);
    // Commands run for standard input only: the events of a file are past.
    // The live view keeps its screen: their output goes to the activity log.
    bool files = options.file_count > 0;
    alerts_start(&fleet, files ? NULL : options.shell, form, options.form == LIVE_FORM);
    READING_T reading = {&fleet, form, &options, 0};
    // Ctrl-C and SIGTERM end the reading, of files too, and a command that
    // runs; the form still shows what was read (the report leaves the old).
    bool trouble = files               ? !read_files(&reading)
                   : options.subscribe ? read_subscription(&reading) < 0
                                       : read_standard_input(&reading) < 0;
    // The senders as they were at the end, also after Ctrl-C.
    VIEW_T view = {&fleet, reading.now, &options.limits};
    keeping_finish(&view);
    http_finish();
    trouble = !prom_finish(&view) || trouble;
    trouble = !publisher_finish(&view) || trouble;
    trouble = !form->finish(&view) || trouble;
    warn_unknown_input(&fleet.totals);
    trouble = !output_written() || trouble;
    if (stop_signal()) stop_now(stop_signal());
    return trouble ? STATUS_TROUBLE : STATUS_DONE;
}
