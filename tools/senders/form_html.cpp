// The HTML report: one file that holds all it shows and loads nothing from
// elsewhere, so that it opens offline and can be mailed. On top, the span
// and totals of the capture and the senders table with the values of the
// JSON form, silent and low senders marked; then the whole capture, the
// packets of every sender a bar, one strip each on one time axis, and the
// monitor's reports of faulty lines; then each sender: its battery with the
// -low line, its link, its packets, and its AD readings where they change.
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
#include "tools/senders/form.h"
#include "tools/senders/reading.h"
#include "tools/senders/report/assets.h"
#include "tools/senders/report/chart.h"
#include "tools/senders/report/page.h"
#include "tools/senders/report/series.h"
#include "tools/senders/values.h"

enum { TEXT_SIZE = 160, BAR_TEXT_SIZE = 32, AD_COUNT = 4 };

static const SENDERS_OPTIONS_T *options;
static FLEET_T fleet; // of the second reading
static SERIES_T series;
static SUMMARY_T summaries[MAX_SENDERS]; // sorted by RID

// A FIFO, a device or /dev/stdin on a pipe cannot be read twice, nor be
// told empty from slow: only regular files are taken.
static bool regular_files(const SENDERS_OPTIONS_T *given) {
    for (int i = 0; i < given->file_count; i++) {
        if (file_kind(given->files[i], true) != OTHER_FILE)
            continue; // a missing one is read as such
        (void)fprintf(stderr,
                      "quellbeam-senders: -html needs regular files, which it reads twice: "
                      "\"%s\" is not one\n",
                      given->files[i]);
        return false;
    }
    return true;
}

static bool start(const SENDERS_OPTIONS_T *given) {
    if (given->file_count == 0) {
        (void)fprintf(stderr, "quellbeam-senders: -html needs capture files, which it reads "
                              "twice\n");
        return false;
    }
    if (!regular_files(given)) return false;
    options = given;
    return page_check(given->html);
}

// A run that was stopped, or that read nothing, leaves the old report.
static bool keep_old_report(const char *why) {
    page_discard();
    (void)fprintf(stderr, "quellbeam-senders: -html \"%s\": %s, the report left as it was\n",
                  options->html, why);
    return false;
}

// A value of a sender as the table form shows it, "-" where not known yet.
static void cell_of(const SUMMARY_T *summary, size_t column, char *cell, size_t size) {
    if (!SENDER_VALUES[column].render(summary, cell, size)) (void)snprintf(cell, size, "-");
}

// The same by its JSON name.
static void value_of(const SUMMARY_T *summary, const char *name, char *cell, size_t size) {
    size_t column = 0;
    while (column + 1 < SENDER_VALUE_COUNT && strcmp(SENDER_VALUES[column].name, name) != 0)
        column++;
    cell_of(summary, column, cell, size);
}

static void put_value(const SUMMARY_T *summary, const char *name) {
    char cell[CELL_SIZE];
    value_of(summary, name, cell, sizeof cell);
    page_text(cell);
}

// "30 days 4 h", "2 h 5 min", "40 s".
static void duration_text(char *text, size_t size, int64_t seconds) {
    if (seconds >= 86400)
        (void)snprintf(text, size, "%" PRId64 " days %" PRId64 " h", seconds / 86400,
                       seconds / 3600 % 24);
    else if (seconds >= 3600)
        (void)snprintf(text, size, "%" PRId64 " h %" PRId64 " min", seconds / 3600,
                       seconds / 60 % 60);
    else if (seconds >= 60)
        (void)snprintf(text, size, "%" PRId64 " min %" PRId64 " s", seconds / 60, seconds % 60);
    else
        (void)snprintf(text, size, "%" PRId64 " s", seconds);
}

// "per hour", "per 5 min", "per 2 days".
static void per_bar(char *text, size_t size, int64_t bar) {
    static const struct {
        int64_t seconds;
        const char *one, *many;
    } UNITS[] = {{604800, "week", "weeks"},
                 {86400, "day", "days"},
                 {3600, "hour", "h"},
                 {60, "minute", "min"},
                 {1, "second", "s"}};
    for (const auto &unit : UNITS) {
        if (bar % unit.seconds) continue;
        int64_t count = bar / unit.seconds;
        if (count == 1)
            (void)snprintf(text, size, "per %s", unit.one);
        else
            (void)snprintf(text, size, "per %" PRId64 " %s", count, unit.many);
        return;
    }
}

// The earliest packet of the capture.
static int64_t earliest(const FLEET_T *of) {
    int64_t first = of->senders[0].first_time;
    for (int i = 1; i < of->count; i++)
        if (of->senders[i].first_time < first) first = of->senders[i].first_time;
    return first;
}

// The local time of the capture is that of its latest packet, as the input
// wrote it: the offset of its ISO time from UTC.
static int64_t capture_offset(const FLEET_T *of) {
    const SENDER_T *latest = &of->senders[0];
    for (int i = 1; i < of->count; i++)
        if (of->senders[i].last_time > latest->last_time) latest = &of->senders[i];
    char as_utc[ISO_TIME_SIZE];
    memcpy(as_utc, latest->last, sizeof as_utc);
    memcpy(as_utc + 19, "+00:00", 7);
    int64_t local;
    return iso_seconds(as_utc, &local) ? local - latest->last_time : 0;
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
    page_format("<p>A sender is low when the PWR of its last packet is below %d mV (-low), and "
                "silent when it has not been heard for ",
                (int)limits->low_mv);
    if (limits->silent)
        page_format("longer than %" PRId64 " s (-silent).", limits->silent);
    else
        page_format("three of its intervals, and %d s at least (-silent).", MIN_SILENT);
    page_put(" Files:");
    for (int i = 0; i < options->file_count; i++) {
        page_put(i ? ", " : " ");
        page_text(file_name(options->files[i]));
    }
    page_put(".</p>\n");
}

static void put_span(int64_t first, int64_t last, int64_t offset) {
    char from[LOCAL_TEXT_SIZE], to[LOCAL_TEXT_SIZE], length[TEXT_SIZE];
    local_text(from, sizeof from, first, offset);
    local_text(to, sizeof to, last, offset);
    duration_text(length, sizeof length, last - first);
    int64_t minutes = (offset < 0 ? -offset : offset) / 60;
    page_format("<p>From <b>%s</b> to <b>%s</b>, the capture's local time (UTC%c%02d:%02d): "
                "%s.</p>\n",
                from, to, offset < 0 ? '-' : '+', (int)(minutes / 60), (int)(minutes % 60), length);
}

static void put_totals(const FLEET_T *of) {
    page_put("<div class=\"scroll\"><table class=\"totals\"><tr>");
    for (size_t i = 0; i < TOTAL_VALUE_COUNT; i++)
        page_format("<th>%s</th>", TOTAL_VALUES[i].name);
    page_put("</tr><tr>");
    for (size_t i = 0; i < TOTAL_VALUE_COUNT; i++)
        page_format("<td class=\"n\">%" PRId64 "</td>", TOTAL_VALUES[i].value(of));
    page_put("</tr></table></div>\n");
}

static void put_row(const SUMMARY_T *summary) {
    page_format("<tr class=\"%s\">", state_name(summary->state));
    for (size_t column = 0; column < SENDER_VALUE_COUNT; column++) {
        char cell[CELL_SIZE];
        cell_of(summary, column, cell, sizeof cell);
        page_put(SENDER_VALUES[column].number ? "<td class=\"n\">" : "<td>");
        if (column == 0) {
            page_put("<a href=\"#s-");
            page_text(cell);
            page_put("\">");
        }
        page_text(cell);
        page_put(column == 0 ? "</a></td>" : "</td>");
    }
    page_put("</tr>\n");
}

static void put_table(int count) {
    page_put("<div class=\"scroll\"><table class=\"senders\"><thead><tr>");
    for (size_t column = 0; column < SENDER_VALUE_COUNT; column++)
        page_format("<th>%s</th>", SENDER_VALUES[column].name);
    page_put("</tr></thead><tbody>\n");
    for (int i = 0; i < count; i++)
        put_row(&summaries[i]);
    page_put("</tbody></table></div>\n");
}

static CHART_T chart_of(const char *kind, const char *title, const char *unit, int64_t least,
                        int64_t most) {
    CHART_T chart = {kind, title, unit, PLOT_LEFT, PLOT_TOP, PLOT_WIDTH, PLOT_HEIGHT, 1, {}};
    value_ticks(least, most, &chart.values);
    return chart;
}

static void open_figure(const char *figure, const char *caption) {
    page_put(figure);
    page_put("<figcaption>");
    page_text(caption);
    page_put("</figcaption>");
}

static void close_figure(void) {
    page_put("</figure>\n");
}

static uint32_t most_of(const uint32_t *counts, int count) {
    uint32_t most = 1; // a plot of nothing still has a scale
    for (int i = 0; i < count; i++)
        if (counts[i] > most) most = counts[i];
    return most;
}

// The least and greatest value of a level, as the monitor shows it; false
// for a track without packets.
static bool level_range(const TRACK_T *track, LEVEL level, int64_t *least, int64_t *most) {
    bool any = false;
    for (const COLUMN_T &column : track->columns) {
        if (!column.packets) continue;
        int low = level_value(level, column.least[level]);
        int high = level_value(level, column.most[level]);
        if (!any || low < *least) *least = low;
        if (!any || high > *most) *most = high;
        any = true;
    }
    return any;
}

// The track of a sender of the second reading.
static const TRACK_T *track_of(const SUMMARY_T *summary) {
    return &series.tracks[summary->sender - fleet.senders];
}

static void put_capture(int count) {
    const GRID_T *grid = &series.grid;
    char bar[BAR_TEXT_SIZE], caption[TEXT_SIZE];
    per_bar(bar, sizeof bar, grid->bar);
    uint32_t most = 1;
    for (int i = 0; i < count; i++) {
        uint32_t of_sender = most_of(track_of(&summaries[i])->bars, grid->bars);
        if (of_sender > most) most = of_sender;
    }
    page_put("<section id=\"capture\"><h2>The whole capture</h2>\n<div class=\"charts\">\n");
    (void)snprintf(caption, sizeof caption, "Packets %s of every sender, each row from 0 to %u",
                   bar, (unsigned)most);
    open_figure("<figure class=\"rows\">", caption);
    // No value axis: each row from 0 to the most of any.
    CHART_T strips = {"senders",   caption,      "packets", STRIP_LEFT,     PLOT_TOP,
                      STRIP_WIDTH, STRIP_HEIGHT, count,     {0, most, most}};
    chart_begin(&strips, grid);
    for (int i = 0; i < count; i++) {
        char rid[CELL_SIZE];
        value_of(&summaries[i], "RID", rid, sizeof rid);
        CHART_T row = chart_row(&strips, i, rid);
        chart_bars(&row, grid, track_of(&summaries[i])->bars, "packets");
    }
    chart_end();
    close_figure();
    (void)snprintf(caption, sizeof caption,
                   "The monitor's reports of faulty lines (check-sum, length) %s", bar);
    open_figure("<figure>", caption);
    CHART_T errors =
        chart_of("errors", caption, "reports", 0, most_of(series.reports_per_bar, grid->bars));
    chart_begin(&errors, grid);
    chart_bars(&errors, grid, series.reports_per_bar, "errors");
    chart_end();
    close_figure();
    page_put("</div></section>\n");
}

// What the table says of a sender, as a sentence: each value with the
// words before it and its unit, left out while it is not known.
static const struct {
    const char *words, *value, *unit;
} FACTS[] = {
    {"Heard from ", "first", ""},
    {" to ", "last", ""},
    {": ", "packets", " packets"},
    {", one every ", "interval_s", " s"},
    {", the longest silence ", "silence_max_s", " s"},
    {". PWR ", "pwr_last", " mV"},
    {", the least ", "pwr_min", " mV"},
    {", the trend ", "pwr_trend_mv_day", " mV a day"},
    {". Link ", "dbm_last", " dBm"},
    {", the mean ", "dbm_mean", " dBm"},
    {", the deviation ", "dbm_sd", " dBm"},
    {", the least ", "dbm_min", " dBm"},
    {", the most ", "dbm_max", " dBm"},
};

static void put_facts(const SUMMARY_T *summary) {
    page_put("<p>");
    for (const auto &fact : FACTS) {
        char cell[CELL_SIZE];
        value_of(summary, fact.value, cell, sizeof cell);
        if (strcmp(cell, "-") == 0) continue;
        page_text(fact.words);
        page_text(cell);
        page_text(fact.unit);
    }
    page_put(".</p>\n");
}

static void put_battery(const SUMMARY_T *summary, const TRACK_T *track, const char *rid) {
    int64_t least = 0, most = 0, low = options->limits.low_mv;
    (void)level_range(track, PWR_LEVEL, &least, &most); // a sender has packets
    char title[TEXT_SIZE], label[TEXT_SIZE];
    (void)snprintf(title, sizeof title, "Battery of %s, PWR in mV", rid);
    (void)snprintf(label, sizeof label, "-low %d mV", (int)low);
    open_figure("<figure>", "Battery, PWR in mV; dashed, the -low line");
    CHART_T chart =
        chart_of("pwr", title, "mV", least < low ? least : low, most > low ? most : low);
    chart_begin(&chart, &series.grid);
    chart_rule(&chart, low, "low", label);
    chart_line(&chart, track, PWR_LEVEL, summary->silent_after, "pwr");
    chart_end();
    close_figure();
}

static void put_link(const SUMMARY_T *summary, const TRACK_T *track, const char *rid) {
    int64_t least = 0, most = 0;
    (void)level_range(track, LQI_LEVEL, &least, &most);
    char title[TEXT_SIZE];
    (void)snprintf(title, sizeof title, "Link of %s in dBm", rid);
    open_figure("<figure>", "Link quality in dBm");
    CHART_T chart = chart_of("dbm", title, "dBm", least, most);
    chart_begin(&chart, &series.grid);
    chart_line(&chart, track, LQI_LEVEL, summary->silent_after, "dbm");
    chart_end();
    close_figure();
}

static void put_packets(const TRACK_T *track, const char *rid) {
    const GRID_T *grid = &series.grid;
    char bar[BAR_TEXT_SIZE], title[TEXT_SIZE], caption[TEXT_SIZE];
    per_bar(bar, sizeof bar, grid->bar);
    (void)snprintf(title, sizeof title, "Packets of %s %s", rid, bar);
    (void)snprintf(caption, sizeof caption, "Packets %s", bar);
    open_figure("<figure>", caption);
    CHART_T chart = chart_of("packets", title, "packets", 0, most_of(track->bars, grid->bars));
    chart_begin(&chart, grid);
    chart_bars(&chart, grid, track->bars, "packets");
    chart_end();
    close_figure();
}

// A chart of the readings that change, or their steady values.
static void put_readings(const SUMMARY_T *summary, const TRACK_T *track, const char *rid) {
    static const char *const NAMES[AD_COUNT] = {"AD1", "AD2", "AD3", "AD4"};
    static const char *const CLASSES[AD_COUNT] = {"ad1", "ad2", "ad3", "ad4"};
    bool changes[AD_COUNT], any = false;
    int64_t least = 0, most = 0;
    for (int n = 0; n < AD_COUNT; n++) {
        int64_t low = 0, high = 0;
        (void)level_range(track, (LEVEL)(AD1_LEVEL + n), &low, &high);
        changes[n] = low != high;
        if (!changes[n]) continue;
        if (!any || low < least) least = low;
        if (!any || high > most) most = high;
        any = true;
    }
    if (!any) {
        page_put("<p>The AD readings did not change:");
        for (int n = 0; n < AD_COUNT; n++) {
            page_format("%s %s ", n ? "," : "", NAMES[n]);
            put_value(summary, NAMES[n]);
            page_put(" mV");
        }
        page_put(".</p>\n");
        return;
    }
    page_put("<figure><figcaption>AD readings in mV:");
    for (int n = 0; n < AD_COUNT; n++)
        if (changes[n]) page_format(" <span class=\"key %s\"></span> %s", CLASSES[n], NAMES[n]);
    page_put("</figcaption>");
    char title[TEXT_SIZE];
    (void)snprintf(title, sizeof title, "AD readings of %s in mV", rid);
    CHART_T chart = chart_of("ad", title, "mV", least, most);
    chart_begin(&chart, &series.grid);
    for (int n = 0; n < AD_COUNT; n++)
        if (changes[n])
            chart_line(&chart, track, (LEVEL)(AD1_LEVEL + n), summary->silent_after, CLASSES[n]);
    chart_end();
    close_figure();
}

static void put_sender(const SUMMARY_T *summary, const TRACK_T *track) {
    char rid[CELL_SIZE];
    value_of(summary, "RID", rid, sizeof rid);
    const char *state = state_name(summary->state);
    page_format("<section class=\"sender %s\" id=\"s-", state);
    page_text(rid);
    page_put("\"><h2>");
    page_text(rid);
    page_format(" <span class=\"state %s\">%s</span></h2>\n", state, state);
    put_facts(summary);
    page_put("<div class=\"charts\">\n");
    put_battery(summary, track, rid);
    put_link(summary, track, rid);
    put_packets(track, rid);
    put_readings(summary, track, rid);
    page_put("</div></section>\n");
}

// A stop signal while the page was written leaves the old report.
static bool close_page(void) {
    if (stop_signal()) return keep_old_report("stopped");
    return page_close();
}

static void look(const FLEET_INPUT_T *input, const SENDER_T *sender) {
    series_take(&series, input, sender);
}

// The first reading's span and offset fix the time axis; the second fills
// the series, and the page shows the senders as it found them.
static bool finish(const VIEW_T *first) {
    if (stop_signal()) return keep_old_report("stopped");
    // A report of no capture would only replace the last with "no packets".
    if (files_opened() == 0) return keep_old_report("no capture could be read");
    if (!page_open()) return false;
    if (first->fleet->count == 0) {
        put_head("Senders: no packets");
        page_put("<h1>Senders of the capture</h1>\n"
                 "<p>The capture holds no packets: there is nothing to plot.</p>\n");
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
    READING_T again = {&fleet, &html_form, options, 0};
    read_files_again(&again, look);
    if (stop_signal()) return keep_old_report("stopped");
    VIEW_T view = {&fleet, again.now, first->limits};

    char title[TEXT_SIZE], to[LOCAL_TEXT_SIZE];
    local_text(title, sizeof title, from, offset);
    local_text(to, sizeof to, view.now, offset);
    (void)snprintf(title + strlen(title), sizeof title - strlen(title), " to %s", to);
    put_head(title);
    page_put("<h1>Senders of the capture</h1>\n");
    put_span(from, view.now, offset);
    put_settings(view.limits);
    put_totals(view.fleet);
    int count = view_summary(&view, summaries);
    put_table(count);
    put_capture(count);
    for (int i = 0; i < count; i++)
        put_sender(&summaries[i], track_of(&summaries[i]));
    put_foot();
    return close_page();
}

const FORM_T html_form = {start, form_unmoved, form_put_line, finish};
