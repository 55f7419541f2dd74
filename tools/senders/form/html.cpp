// The HTML report: one file that holds all it shows and loads nothing from
// elsewhere, so that it opens offline and can be mailed. This file is its
// frame: the two readings, the page's head and foot, when it was made (and
// how long before that the capture ends, where that makes it old), the
// span and settings of the capture on top; then in the order of the page the totals and the
// senders table (report/table.h), the whole capture (report/strips.h) and
// each sender's section (report/sections.h), the senders in trouble first
// in all three (the snapshot's by_trouble).
//
// The report reads the files twice (report/series.h), so it needs regular
// files; standard input, a FIFO or a device is refused. Everything on the
// page is markup of its own or a value that the program made, escaped:
// nothing of a capture's text.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "platform/files.h"
#include "platform/platform.h"
#include "text/time_text.h"
#include "tools/capture/say.h"
#include "tools/senders/core/verdict.h"
#include "tools/senders/form/form.h"
#include "tools/senders/read/reading.h"
#include "tools/senders/report/assets.h"
#include "tools/senders/report/figure.h"
#include "tools/senders/report/page.h"
#include "tools/senders/report/sections.h"
#include "tools/senders/report/series.h"
#include "tools/senders/report/strips.h"
#include "tools/senders/report/table.h"

static const SENDERS_OPTIONS_T *options;
static FLEET_T fleet; // of the second reading
static SNAPSHOT_T second;
static SERIES_T series;

// A FIFO, a device or /dev/stdin on a pipe cannot be read twice, nor be
// told empty from slow: only regular files are taken.
static bool regular_files(const SENDERS_OPTIONS_T *given) {
    for (int i = 0; i < given->file_count; i++) {
        if (file_kind(given->files[i], true) != OTHER_FILE)
            continue; // a missing one is read as such
        say("quellbeam-senders: -html needs regular files, which it reads twice: "
            "\"%s\" is not one",
            given->files[i]);
        return false;
    }
    return true;
}

static bool wanted(const SENDERS_OPTIONS_T *given) {
    return given->form == HTML_FORM;
}

static bool start(const SENDERS_OPTIONS_T *given, FLEET_T *) {
    if (given->file_count == 0) {
        say("quellbeam-senders: -html needs capture files, which it reads "
            "twice");
        return false;
    }
    if (!regular_files(given)) return false;
    options = given;
    return page_check(given->html);
}

// A run that was stopped, or that read nothing, leaves the old report.
static bool keep_old_report(const char *why) {
    page_discard();
    say("quellbeam-senders: -html \"%s\": %s, the report left as it was", options->html, why);
    return false;
}

// The earliest packet of the capture.
static int64_t earliest(const FLEET_T *of) {
    int64_t first = of->senders[0].first_time;
    for (int i = 1; i < of->count; i++)
        if (of->senders[i].first_time < first) first = of->senders[i].first_time;
    return first;
}

// The local time of the bars is that of the capture's latest packet, as
// the input wrote it: the offset of its ISO time from UTC.
static int64_t capture_offset(const FLEET_T *of) {
    const SENDER_T *latest = &of->senders[0];
    for (int i = 1; i < of->count; i++)
        if (of->senders[i].last_time > latest->last_time) latest = &of->senders[i];
    int64_t offset;
    return iso_offset(latest->last, latest->last_time, &offset) ? offset : 0;
}

static void put_head(const char *title) {
    page_put(PAGE_HEAD);
    page_put("<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
    page_text(title);
    page_put("</title>\n<style>");
    page_put(REPORT_STYLE);
    page_put("</style></head>\n<body>\n");
}

static void put_foot(void) {
    page_put("<script>");
    page_put(REPORT_SCRIPT);
    page_put("</script>\n</body></html>\n");
}

// A capture's name without its directories, which are the sender's business
// and not the reader's of a report that is mailed; either slash counts, as
// on Windows. A name that ends in a slash keeps it.
static const char *file_name(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; p++)
        if ((*p == '/' || *p == '\\') && p[1]) name = p + 1;
    return name;
}

static void put_settings(const LIMITS_T *limits) {
    page_format("<p>A sender is low when the PWR of its last packet is below %d mV (-low), weak "
                "when the mean link of its last %d packets is below %d dBm (-weak), and "
                "silent when it has not been heard for ",
                (int)limits->low_mv, RECENT_COUNT, (int)limits->weak_dbm);
    if (limits->silent)
        page_format("longer than %" PRId64 " s (-silent).", limits->silent);
    else
        page_format("the greatest of three of its intervals, %.1f times the %dth percentile of "
                    "its gaps, and %d s (-silent); packets within %" PRId64
                    " s of each other are one transmission (-burst).",
                    SILENT_MARGIN, SILENT_PERCENTILE, MIN_SILENT, limits->burst);
    page_put(" Files:");
    for (int i = 0; i < options->file_count; i++) {
        page_put(i ? ", " : " ");
        page_text(file_name(options->files[i]));
    }
    page_put(".</p>\n");
}

// A time in the local time of offsets, with its offset where the capture
// has more than one.
static void zone_text(char *text, size_t size, int64_t time, const OFFSETS_T *offsets) {
    int64_t offset = offset_at(offsets, time);
    local_text(text, size, time, offset);
    if (offsets->count == 1) return;
    char zone[OFFSET_TEXT_SIZE];
    offset_text(zone, sizeof zone, offset);
    size_t length = strlen(text);
    (void)snprintf(text + length, size - length, " %s", zone);
}

static void put_span(int64_t first, int64_t last, const OFFSETS_T *offsets) {
    char from[LOCAL_TEXT_SIZE], to[LOCAL_TEXT_SIZE], length[TEXT_SIZE], offset[OFFSET_TEXT_SIZE];
    zone_text(from, sizeof from, first, offsets);
    zone_text(to, sizeof to, last, offsets);
    span_text(length, sizeof length, last - first);
    offset_text(offset, sizeof offset, offsets->offset[0]);
    if (offsets->count == 1)
        page_format("<p>From <b>%s</b> to <b>%s</b>, the capture's local time (UTC%s): %s.</p>\n",
                    from, to, offset, length);
    else
        page_format("<p>From <b>%s</b> to <b>%s</b>, the capture's local times, their offsets "
                    "from UTC changing with summer time: %s.</p>\n",
                    from, to, length);
}

// A stop signal while the page was written leaves the old report.
static bool close_page(void) {
    if (stop_signal()) return keep_old_report("stopped");
    return page_close();
}

// When the report was made, in the local time of the computer that made
// it; and of a capture that ends long before that, how long before: its
// senders' states are as old as that.
static void put_made(const SNAPSHOT_T *snapshot) {
    int64_t clock = clock_now();
    char made[TIME_TEXT_SIZE];
    page_format("<p class=\"made\">made %s</p>\n", time2str(made, sizeof made, clock));
    int64_t behind = capture_behind(snapshot, clock);
    if (!behind) return;
    char span[SPAN_TEXT_SIZE];
    span_text(span, sizeof span, behind);
    page_format("<p class=\"old\">the capture ends %s before this report was made</p>\n", span);
}

static void look(const FLEET_INPUT_T *input, const SENDER_T *sender) {
    series_take(&series, input, sender);
}

// The first reading's span and offset fix the time axis; the second fills
// the series, and the page shows the senders as it found them.
static bool finish(const SNAPSHOT_T *first) {
    if (stop_signal()) return keep_old_report("stopped");
    // A report of no capture would only replace the last with "no packets".
    if (files_opened() == 0) return keep_old_report("no capture could be read");
    if (!page_open()) return false;
    if (first->fleet->count == 0) {
        put_head("Senders: no packets");
        page_put("<h1>Senders of the capture</h1>\n");
        put_made(first);
        page_put("<p>The capture holds no packets: there is nothing to plot.</p>\n");
        put_settings(first->limits);
        put_totals(first->fleet);
        put_foot();
        return close_page();
    }
    int64_t from = earliest(first->fleet), offset = capture_offset(first->fleet);
    GRID_T grid;
    grid_over(&grid, from, first->now, offset);
    fleet_start(&fleet, first->limits);
    series_start(&series, &grid, &fleet);
    READING_T again = {&fleet, options, NULL, 0};
    read_files_again(&again, look);
    if (stop_signal()) return keep_old_report("stopped");
    series_end(&series, again.now);
    snapshot_start(&second, &fleet, first->limits, again.now);

    const OFFSETS_T *offsets = &series.grid.offsets;
    char title[TEXT_SIZE], to[LOCAL_TEXT_SIZE];
    zone_text(title, sizeof title, from, offsets);
    zone_text(to, sizeof to, second.now, offsets);
    (void)snprintf(title + strlen(title), sizeof title - strlen(title), " to %s", to);
    put_head(title);
    page_put("<h1>Senders of the capture</h1>\n");
    put_made(&second);
    put_span(from, second.now, offsets);
    put_settings(second.limits);
    put_totals(second.fleet);
    put_table(second.by_trouble, second.count);
    put_capture(&series, second.by_trouble, second.count);
    put_senders(&series, second.by_trouble, second.count, options->limits.low_mv);
    put_foot();
    return close_page();
}

const OUTPUT_T html_form = {
    wanted, start, FORM_REFUSED, NULL, NULL, NULL, finish, NULL, form_put_line, NULL,
};
