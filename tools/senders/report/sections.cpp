/*
 * Writes the part of the report that has a section for each sender. put_senders first finds one
 * link scale for all of them, then put_sender writes each section in turn: the heading, the facts
 * as sentences, and the charts of battery, link, packets and AD readings. Values come from the
 * sender's summary and the curves from its track, both on the grid of the series. Everything goes
 * straight to the page, so each function must close the elements it opens before the next one
 * writes.
 */
#include "tools/senders/report/sections.h"

#include <stdio.h>
#include <string.h>

#include "tools/senders/core/values.h"
#include "tools/senders/core/verdict.h"
#include "tools/senders/report/figure.h"
#include "tools/senders/report/page.h"
#include "tools/senders/report/table.h"

enum { AD_COUNT = 4 };

// What the table says of a sender, as a sentence: each value with the
// words before it and its unit, left out while it is not known.
static const struct {
    // value is the name that value_of looks up. The words carry the punctuation that ends the
    // piece before, so the order of the entries matters.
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
    {", the mean of the latest packets ", "dbm_recent", " dBm"},
    {", the mean ", "dbm_mean", " dBm"},
    {", the deviation ", "dbm_sd", " dBm"},
    {", the least ", "dbm_min", " dBm"},
    {", the most ", "dbm_max", " dBm"},
};

// "silent since 31 Dec 18:29, low since 30 Dec 12:00, weak link since ...;
// low in 7 d at its trend.": its state's time and its flags' that differ.
static void put_since(const SUMMARY_T *summary) {
    // One time buffer serves all three times, as each is written to the page before the next is
    // made.
    char text[VERDICT_SIZE], time[SHORT_TIME_SIZE];
    short_time(time, sizeof time, summary->since);
    page_format("<p class=\"since\"><b>%s</b> since %s", state_name(summary->state), time);
    // A silent sender can be low or weak as well. The flag that matches the state is left out, as
    // the line above has already given a time for that state.
    if (summary->low && summary->state != STATE_LOW) {
        short_time(time, sizeof time, summary->low_since);
        page_format(", low since %s", time);
    }
    if (summary->weak && summary->state != STATE_WEAK) {
        short_time(time, sizeof time, summary->weak_since);
        page_format(", weak link since %s", time);
    }
    forecast_text(summary, text, sizeof text);
    // A forecast of "-" means that there is none to tell.
    if (strcmp(text, "-") != 0) page_format("; %s at its trend", text);
    page_put(".</p>\n");
}

static void put_facts(const SUMMARY_T *summary) {
    put_since(summary);
    page_put("<p>");
    for (const auto &fact : FACTS) {
        char cell[CELL_SIZE];
        value_of(summary, fact.value, cell, sizeof cell);
        // An unknown value takes its words and unit with it, so no gap shows in the sentence.
        if (strcmp(cell, "-") == 0) continue;
        page_text(fact.words);
        page_text(cell);
        page_text(fact.unit);
    }
    page_put(".</p>\n");
}

static void put_battery(const SERIES_T *series, const SUMMARY_T *summary, const TRACK_T *track,
                        const char *rid, int64_t low) {
    int64_t least = 0, most = 0;
    (void)level_range(track, PWR_LEVEL, &least, &most); // a sender has packets
    char title[TEXT_SIZE], label[TEXT_SIZE];
    (void)snprintf(title, sizeof title, "Battery of %s, PWR in mV", rid);
    (void)snprintf(label, sizeof label, "-low %d mV", (int)low);
    open_figure("<figure>", "Battery, PWR in mV; dashed, the -low line");
    // The axis is stretched to hold the -low line even when no reading comes near it: readings
    // from 2900 to 3100 with a low of 2700 need an axis from 2700 to 3100.
    CHART_T chart =
        chart_of("pwr", title, "mV", least < low ? least : low, most > low ? most : low);
    chart_begin(&chart, &series->grid);
    // Drawn before the readings, so that their line lies over the dashed one.
    chart_rule(&chart, low, "low", label);
    chart_line(&chart, track, PWR_LEVEL, summary->silent_after, "pwr");
    chart_end();
    close_figure();
}

// On the scale of every sender's link, so that two links compare at a
// glance: the mean of each column over the band of its least to greatest.
static void put_link(const SERIES_T *series, const SUMMARY_T *summary, const TRACK_T *track,
                     const char *rid, const VALUE_TICKS_T *scale) {
    char title[TEXT_SIZE];
    (void)snprintf(title, sizeof title, "Link of %s in dBm", rid);
    open_figure("<figure>", "Link quality in dBm, on every sender's scale: the mean of each "
                            "moment over its least to greatest");
    // The range 0 to 0 is a mere filler. The shared scale must be in place before chart_begin,
    // which writes the axis and the plot area's data from it.
    CHART_T chart = chart_of("dbm", title, "dBm", 0, 0);
    chart.values = *scale;
    chart_begin(&chart, &series->grid);
    // The band comes first, or it would cover the mean. Both break at the same silences, so their
    // runs match.
    chart_band(&chart, track, LQI_LEVEL, summary->silent_after, "band");
    chart_mean_link(&chart, track, summary->silent_after, "dbm");
    chart_end();
    close_figure();
}

static void put_packets(const SERIES_T *series, const TRACK_T *track, const char *rid) {
    const GRID_T *grid = &series->grid;
    char bar[BAR_TEXT_SIZE], title[TEXT_SIZE], caption[TEXT_SIZE];
    per_bar(bar, sizeof bar, grid->bar);
    (void)snprintf(title, sizeof title, "Packets of %s %s", rid, bar);
    (void)snprintf(caption, sizeof caption, "Packets %s", bar);
    open_figure("<figure>", caption);
    // The axis starts from 0 because chart_bars draws its base line there, and most_of gives at
    // least 1, so the range is not empty even if every count is 0.
    CHART_T chart = chart_of("packets", title, "packets", 0, most_of(track->bars, grid->bars));
    chart_begin(&chart, grid);
    chart_bars(&chart, grid, track->bars, "packets");
    chart_end();
    close_figure();
}

// A chart of the readings that change, or their steady values.
static void put_readings(const SERIES_T *series, const SUMMARY_T *summary, const TRACK_T *track,
                         const char *rid) {
    static const char *const NAMES[AD_COUNT] = {"AD1", "AD2", "AD3", "AD4"};
    static const char *const CLASSES[AD_COUNT] = {"ad1", "ad2", "ad3", "ad4"};
    bool changes[AD_COUNT], any = false;
    int64_t least = 0, most = 0;
    for (int n = 0; n < AD_COUNT; n++) {
        int64_t low = 0, high = 0;
        (void)level_range(track, (LEVEL)(AD1_LEVEL + n), &low, &high);
        // A reading changes if its least and greatest values differ anywhere in the track.
        changes[n] = low != high;
        if (!changes[n]) continue;
        // The range covers the changing readings alone, so a steady one far away does not flatten
        // the others. The first that changes sets both ends, whatever least and most held before.
        if (!any || low < least) least = low;
        if (!any || high > most) most = high;
        any = true;
    }
    // With nothing to plot, a sentence gives the four values and no figure is opened.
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
    // The caption holds a coloured key for each reading drawn, so it is put together here instead
    // of by open_figure; close_figure still ends the figure. The key and the line have the same
    // class, which ties a name to its curve.
    page_put("<figure><figcaption>AD readings in mV:");
    for (int n = 0; n < AD_COUNT; n++)
        if (changes[n]) page_format(" <span class=\"key %s\"></span> %s", CLASSES[n], NAMES[n]);
    page_put("</figcaption>");
    char title[TEXT_SIZE];
    (void)snprintf(title, sizeof title, "AD readings of %s in mV", rid);
    CHART_T chart = chart_of("ad", title, "mV", least, most);
    chart_begin(&chart, &series->grid);
    for (int n = 0; n < AD_COUNT; n++)
        if (changes[n])
            chart_line(&chart, track, (LEVEL)(AD1_LEVEL + n), summary->silent_after, CLASSES[n]);
    chart_end();
    close_figure();
}

// "8100A3C1 Cellar freezer, Cellar": the owner's words in the heading, so
// that the browser's find finds a sender by them.
static void put_owned_rid(const SUMMARY_T *summary, const char *rid) {
    char name[CELL_SIZE], place[CELL_SIZE];
    page_text(rid);
    // A sender without a name or a place from its owner gets no empty span; either can be there
    // without the other.
    if (owner_name(summary, name, sizeof name)) {
        page_put(" <span class=\"name\">");
        page_text(name);
        page_put("</span>");
    }
    if (owner_place(summary, place, sizeof place)) {
        page_put(", <span class=\"place\">");
        page_text(place);
        page_put("</span>");
    }
}

static void put_sender(const SERIES_T *series, const SUMMARY_T *summary, int32_t low_mv,
                       const VALUE_TICKS_T *link_scale) {
    const TRACK_T *track = track_of(series, summary->sender);
    char rid[CELL_SIZE];
    value_of(summary, "RID", rid, sizeof rid);
    const char *state = state_class(summary);
    char words[VERDICT_SIZE];
    verdict(summary, words, sizeof words);
    // The format ends inside the id, since the RID has to be escaped by page_text. The id lets a
    // link lead to this section.
    page_format("<section class=\"sender %s\" id=\"s-", state);
    page_text(rid);
    page_put("\"><h2>");
    put_owned_rid(summary, rid);
    // The state's class and the verdict go in as markup, without escaping, unlike the RID and the
    // owner's words.
    page_format(" <span class=\"state %s\">%s</span></h2>\n", state, words);
    put_facts(summary);
    page_put("<div class=\"charts\">\n");
    put_battery(series, summary, track, rid, low_mv);
    put_link(series, summary, track, rid, link_scale);
    put_packets(series, track, rid);
    put_readings(series, summary, track, rid);
    page_put("</div></section>\n");
}

void put_senders(const SERIES_T *series, const SUMMARY_T *summaries, int count, int32_t low_mv) {
    // Reads the first summary at once, so count must be at least 1.
    int least = summaries[0].dbm_min, most = summaries[0].dbm_max;
    for (int i = 1; i < count; i++) {
        if (summaries[i].dbm_min < least) least = summaries[i].dbm_min;
        if (summaries[i].dbm_max > most) most = summaries[i].dbm_max;
    }
    VALUE_TICKS_T link_scale;
    // Senders from -90 to -60 and from -75 to -40 dBm are both drawn on a scale that covers -90 to
    // -40.
    value_ticks(least, most, &link_scale);
    for (int i = 0; i < count; i++) {
        // The heading comes where a retired sender follows one that is not, or stands first. It
        // appears once as long as the summaries have the retired senders together at the end.
        if (summaries[i].retired && (i == 0 || !summaries[i - 1].retired))
            page_put("<h2 class=\"apart\">Retired senders</h2>\n");
        put_sender(series, &summaries[i], low_mv, &link_scale);
    }
}
