/*
 * Supplies the parts that the report's charts have in common: the figure markup around a chart, a
 * chart struct with its value scale filled in, and the ranges, bar lengths and tracks read from
 * the series. A caller opens a figure, builds and draws its chart, then closes the figure.
 */
#include "tools/senders/report/figure.h"

#include <inttypes.h>
#include <stdio.h>

#include "tools/senders/report/page.h"

CHART_T chart_of(const char *kind, const char *title, const char *unit, int64_t least,
                 int64_t most) {
    CHART_T chart = {kind, title, unit, PLOT_LEFT, PLOT_TOP, PLOT_WIDTH, PLOT_HEIGHT, 1, {}};
    value_ticks(least, most, &chart.values);
    return chart;
}

void open_figure(const char *figure, const char *caption) {
    page_put(figure);
    page_put("<figcaption>");
    page_text(caption);
    page_put("</figcaption>");
}

void close_figure(void) {
    page_put("</figure>\n");
}

uint32_t most_of(const uint32_t *counts, int count) {
    uint32_t most = 1; // a plot of nothing still has a scale
    for (int i = 0; i < count; i++)
        if (counts[i] > most) most = counts[i];
    return most;
}

// When no column has packets, *least and *most stay untouched, so a caller that ignores the result
// must set them first.
bool level_range(const TRACK_T *track, LEVEL level, int64_t *least, int64_t *most) {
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

void per_bar(char *text, size_t size, int64_t bar) {
    static const struct {
        int64_t seconds;
        const char *one, *many;
    } UNITS[] = {{604800, "week", "weeks"},
                 {86400, "day", "days"},
                 {3600, "hour", "h"},
                 {60, "minute", "min"},
                 {1, "second", "s"}};
    for (const auto &unit : UNITS) {
        // The longest unit that divides bar wins: 172800 is no whole week and gives "per 2 days",
        // 5400 no whole hour and gives "per 90 min". The last unit, 1, divides whatever is left.
        if (bar % unit.seconds) continue;
        int64_t count = bar / unit.seconds;
        if (count == 1)
            (void)snprintf(text, size, "per %s", unit.one);
        else
            (void)snprintf(text, size, "per %" PRId64 " %s", count, unit.many);
        return;
    }
}

const TRACK_T *track_of(const SERIES_T *series, const SENDER_T *sender) {
    // sender must point into the fleet's own array, since its position there is the index of its
    // track.
    return &series->tracks[sender - series->fleet->senders];
}
