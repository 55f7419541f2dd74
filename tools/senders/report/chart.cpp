/*
 * Writes a chart as SVG markup straight to the page, so the order of calls is also the order of
 * painting: what is drawn later lies on top. chart_begin opens the svg element and draws the axes,
 * the functions after it add markup that is complete in itself, and chart_end closes the element.
 * Axes, labels and state bands are in viewBox units, while a series path holds column or bar
 * numbers and plain values, which the transform written by open_series places. No state is kept
 * here between calls, so a caller passes the same chart and grid throughout.
 */
#include "tools/senders/report/chart.h"

#include <math.h>
#include <stdio.h>

#include "tools/senders/report/page.h"

enum {
    TICK_LENGTH = 4,
    LABEL_GAP = 6,
    LABELS_BELOW = 66, // two lines of tick labels, of the larger text on a phone
    OFFSET_BELOW = 30, // and a third of their offsets from UTC
    EDGE = 40,         // labels this close to the right end end there
    ROW_GAP = 3,
};

// Puts low on the bottom edge and high on the top one, since y grows downwards in SVG. With top
// 32, height 150 and values from 2000 to 3000, 2500 gives 182 - 75 = 107. low and high must
// differ, or this divides by zero.
static double y_of(const CHART_T *chart, int64_t value) {
    const VALUE_TICKS_T *v = &chart->values;
    return chart->top + chart->height -
           (double)(value - v->low) * chart->height / (double)(v->high - v->low);
}

// The attributes go in as they are, so they begin with a space of their own; the text is escaped
// and must not be null.
static void put_label(double x, double y, const char *attributes, const char *text) {
    page_format("<text x=\"%.1f\" y=\"%.1f\"%s>", x, y, attributes);
    page_text(text);
    page_put("</text>");
}

static void time_axis(const CHART_T *chart, const GRID_T *grid) {
    TIME_TICK_T ticks[MAX_TIME_TICKS];
    int count = zone_ticks(grid->start, grid->span, &grid->offsets, ticks);
    // The foot of the last row, so that in a chart of rows each tick's line runs through all of
    // them.
    int bottom = chart->top + chart->rows * chart->height;
    page_put("<g class=\"time axis\">");
    for (int i = 0; i < count; i++) {
        double x =
            chart->left + (double)(ticks[i].time - grid->start) * chart->width / (double)grid->span;
        // With left 72 and width 640, a label past x = 672 ends at its tick: centred there, a long
        // one could run out of the viewBox, which is 720 wide.
        const char *anchor = x > chart->left + chart->width - EDGE ? " text-anchor=\"end\""
                                                                   : " text-anchor=\"middle\"";
        page_format("<path d=\"M%.1f %dV%d\"/>", x, chart->top, bottom + TICK_LENGTH);
        // Lines apart by the text's own size, which is larger on a phone.
        char first[48], second[48];
        (void)snprintf(first, sizeof first, "%s dy=\"1.3em\"", anchor);
        (void)snprintf(second, sizeof second, "%s dy=\"2.5em\"", anchor);
        put_label(x, bottom, first, ticks[i].label);
        // The three lines have fixed distances from the axis, so an empty context leaves its line
        // blank and the offset does not move up.
        if (ticks[i].context[0]) put_label(x, bottom, second, ticks[i].context);
        char third[48];
        (void)snprintf(third, sizeof third, "%s dy=\"3.7em\"", anchor);
        if (ticks[i].offset[0]) put_label(x, bottom, third, ticks[i].offset);
    }
    page_put("</g>");
}

static void value_axis(const CHART_T *chart) {
    const VALUE_TICKS_T *v = &chart->values;
    page_put("<g class=\"value axis\">");
    // high gets a tick too when the range is a whole number of steps. The step must be above zero,
    // or the loop does not end.
    for (int64_t value = v->low; value <= v->high; value += v->step) {
        double y = y_of(chart, value);
        char label[24];
        (void)snprintf(label, sizeof label, "%lld", (long long)value);
        page_format("<path d=\"M%d %.1fH%d\"/>", chart->left - TICK_LENGTH, y,
                    chart->left + chart->width);
        put_label(chart->left - LABEL_GAP, y, " dy=\".35em\" text-anchor=\"end\"", label);
    }
    put_label(2, chart->top - 10, " class=\"unit\"", chart->unit);
    page_put("</g>");
}

static void plot_area(const CHART_T *chart, const char *label) {
    page_format("<rect class=\"plot\" x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" "
                "data-low=\"%lld\" data-high=\"%lld\"",
                chart->left, chart->top, chart->width, chart->height, (long long)chart->values.low,
                (long long)chart->values.high);
    // Without a label, as for a chart of one row, the attribute is left out.
    if (label) {
        page_put(" data-label=\"");
        page_text(label);
        page_put("\"");
    }
    page_put("/>");
}

void chart_begin(const CHART_T *chart, const GRID_T *grid) {
    // A plot of height 150 at top 32 gives 32 + 150 + 66 = 248, or 278 where the grid has more
    // than one offset from UTC and the labels need their third line.
    int height = chart->top + chart->rows * chart->height + LABELS_BELOW +
                 (grid->offsets.count > 1 ? OFFSET_BELOW : 0);
    // The kind goes in unescaped, as a class and as data-chart, so it must be a plain word. The
    // format stops inside data-unit because the unit, like the title below, has to pass through
    // page_text.
    page_format("<svg class=\"chart %s\" data-chart=\"%s\" viewBox=\"0 0 %d %d\" role=\"img\" "
                "data-start=\"%lld\" data-span=\"%lld\" data-offset=\"%lld\" data-unit=\"",
                chart->kind, chart->kind, CHART_WIDTH, height, (long long)grid->start,
                (long long)grid->span, (long long)grid->offset);
    page_text(chart->unit);
    page_put("\" data-offsets=\"");
    // A flat list of pairs, each the time an offset starts and the offset, with single spaces
    // between all the numbers.
    for (int i = 0; i < grid->offsets.count; i++)
        page_format("%s%lld %lld", i ? " " : "", (long long)grid->offsets.from[i],
                    (long long)grid->offsets.offset[i]);
    page_put("\" aria-label=\"");
    page_text(chart->title);
    page_put("\">");
    time_axis(chart, grid);
    // With several rows the plot areas come from chart_row, which the caller calls for each row.
    if (chart->rows > 1) return;
    value_axis(chart);
    plot_area(chart, NULL);
}

// Rows a little apart, so that each shows where it ends.
CHART_T chart_row(const CHART_T *chart, int row, const char *label) {
    // A copy, so the caller's chart stays as it is and the row keeps its left, width and value
    // scale.
    CHART_T one = *chart;
    // Rows count from 0. The halved gap is a whole number, 1 above and so 2 below: with top 32 and
    // rows 26 high, row 2 starts at 32 + 52 + 1 = 85 and is 23 high.
    one.top = chart->top + row * chart->height + ROW_GAP / 2;
    one.height = chart->height - ROW_GAP;
    one.rows = 1;
    plot_area(&one, label);
    put_label(one.left - LABEL_GAP, one.top + one.height / 2.0, " dy=\".35em\" text-anchor=\"end\"",
              label);
    return one;
}

// The group of a series: x from the unit of its own to the plot area, y
// from the value.
static void open_series(const CHART_T *chart, const char *attribute, int64_t value, double x0,
                        double x_scale) {
    // The group stays open for the caller's path, and the caller must close it. The negative scale
    // turns y upwards, and the shift by low * y_scale brings low to the foot: for 2000 to 3000 on
    // a height of 150 at top 32, the scale is 0.15 and the shift 182 + 300 = 482, so 2500 lands on
    // 482 - 375 = 107, as in y_of.
    const VALUE_TICKS_T *v = &chart->values;
    double y_scale = chart->height / (double)(v->high - v->low);
    page_format("<g class=\"series\" %s=\"%lld\" transform=\"translate(%.9g %.9g) scale(%.9g "
                "%.9g)\">",
                attribute, (long long)value, x0, chart->top + chart->height + v->low * y_scale,
                x_scale, -y_scale);
}

static void open_levels(const CHART_T *chart) {
    // Half a column to the right, so that a whole x is the middle of its column.
    double column = chart->width / (double)COLUMNS;
    open_series(chart, "data-columns", COLUMNS, chart->left + column / 2, column);
}

// A column is joined to the one before unless the sender was silent in
// between; a line begins with a point, drawn as a dot by a round cap, so
// that a column on its own shows.
static void put_column(const COLUMN_T *column, LEVEL level, int x, bool joined) {
    int first = level_value(level, column->first[level]);
    // The joined format takes two of the three arguments, and printf ignores the one left over.
    // The other draws a line of no length, to the x where it already is.
    page_format(joined ? "L%d %d" : "M%d %dH%d", x, first, x);
    // The pen goes up and down within the column and ends at the last value, from where the next
    // column is joined. First 5, least 3, most 8 and last 6 give V3V8V6; four equal values give
    // nothing more.
    int values[] = {level_value(level, column->least[level]),
                    level_value(level, column->most[level]),
                    level_value(level, column->last[level])};
    int at = first;
    for (int value : values) {
        if (value != at) page_format("V%d", value);
        at = value;
    }
}

void chart_line(const CHART_T *chart, const TRACK_T *track, LEVEL level, int64_t silence,
                const char *name) {
    open_levels(chart);
    page_format("<path class=\"%s\" d=\"", name);
    const COLUMN_T *before = NULL;
    for (int x = 0; x < COLUMNS; x++) {
        const COLUMN_T *column = &track->columns[x];
        if (!column->packets) continue;
        // Measured from packet to packet, not by columns: empty columns alone do not break the
        // line, and a gap of exactly silence still joins.
        put_column(column, level, x, before && column->first_at - before->last_at <= silence);
        before = column;
    }
    page_put("\"/></g>");
}

// The runs of columns that a line joins, from the column at *from: false
// when no column is left; the run's first and last in *first and *last.
static bool next_run(const TRACK_T *track, int64_t silence, int *from, int *first, int *last) {
    int x = *from;
    while (x < COLUMNS && !track->columns[x].packets)
        x++;
    if (x == COLUMNS) return false;
    *first = *last = x;
    // *last moves only to columns with packets, so empty ones at the end stay out of the run. The
    // column that breaks it is left in *from, and the next call starts there.
    for (x++; x < COLUMNS; x++) {
        const COLUMN_T *column = &track->columns[x];
        if (!column->packets) continue;
        if (column->first_at - track->columns[*last].last_at > silence) break;
        *last = x;
    }
    *from = x;
    return true;
}

static double most_in(const COLUMN_T *column, LEVEL level) {
    return level_value(level, column->most[level]);
}

static double least_in(const COLUMN_T *column, LEVEL level) {
    return level_value(level, column->least[level]);
}

// The mean dBm, to a tenth.
static double mean_link_in(const COLUMN_T *column, LEVEL) {
    // Adding a half and taking the floor rounds negative means properly too: -205 over 3 packets
    // gives -683.33, then -683, then -68.3. The column must have packets; put_run sees to that.
    return floor(column->dbm_sum * 10.0 / column->packets + 0.5) / 10;
}

// A point for each column with packets from column from to column to, in
// either direction, at its value; joined to the point before, or moved to.
static void put_run(const TRACK_T *track, int from, int to, LEVEL level,
                    double (*value)(const COLUMN_T *, LEVEL), bool joined) {
    int step = from <= to ? 1 : -1;
    // The end is tested after the point is written, so a run of one column is still drawn and
    // either direction stops at its last column.
    for (int x = from;; x += step) {
        const COLUMN_T *column = &track->columns[x];
        if (column->packets) {
            page_format("%s%d %.9g", joined ? "L" : "M", x, value(column, level));
            joined = true;
        }
        if (x == to) return;
    }
}

void chart_band(const CHART_T *chart, const TRACK_T *track, LEVEL level, int64_t silence,
                const char *name) {
    open_levels(chart);
    page_format("<path class=\"%s\" d=\"", name);
    // Each run is an outline of its own: out along the greatest values, back along the least, then
    // closed.
    for (int from = 0, first, last; next_run(track, silence, &from, &first, &last);) {
        put_run(track, first, last, level, most_in, false);
        put_run(track, last, first, level, least_in, true);
        page_put("Z");
    }
    page_put("\"/></g>");
}

void chart_mean_link(const CHART_T *chart, const TRACK_T *track, int64_t silence,
                     const char *name) {
    open_levels(chart);
    page_format("<path class=\"%s\" d=\"", name);
    for (int from = 0, first, last; next_run(track, silence, &from, &first, &last);) {
        put_run(track, first, last, LQI_LEVEL, mean_link_in, false);
        if (first == last) page_format("H%d", first); // a dot, by its round cap
    }
    page_put("\"/></g>");
}

void chart_bars(const CHART_T *chart, const GRID_T *grid, const uint32_t *counts,
                const char *name) {
    double bar = chart->width / (double)grid->bars;
    open_series(chart, "data-bar", grid->bar, chart->left, bar);
    page_format("<path class=\"%s\" d=\"M0 0", name);
    uint32_t height = 0;
    for (int x = 0; x < grid->bars; x++) {
        // Equal neighbours share one top edge. Counts 0, 2, 2, 5 give H1V2H3V5, and the end adds
        // H4V0Z to return to the base line.
        if (counts[x] == height) continue;
        height = counts[x];
        page_format("H%dV%u", x, (unsigned)height);
    }
    page_format("H%dV0Z\"/></g>", grid->bars);
}

// A run of bars of one state: its light band over the row, and its strong
// band along the row's foot, with the times that it spans.
static void put_state_run(const CHART_T *chart, const GRID_T *grid, SENDER_STATE state, int first,
                          int last, int foot) {
    // last is the bar after the run, so the width and data-to reach to where the next run starts.
    double bar = chart->width / (double)grid->bars, x = chart->left + first * bar;
    double width = (last - first) * bar;
    page_format("<rect class=\"state %s\" x=\"%.2f\" y=\"%d\" width=\"%.2f\" height=\"%d\" "
                "data-from=\"%lld\" data-to=\"%lld\"/>",
                state_name(state), x, chart->top, width, chart->height,
                (long long)(grid->start + first * grid->bar),
                (long long)(grid->start + last * grid->bar));
    page_format("<rect class=\"foot %s\" x=\"%.2f\" y=\"%d\" width=\"%.2f\" height=\"%d\"/>",
                state_name(state), x, chart->top + chart->height - foot, width, foot);
}

void chart_states(const CHART_T *chart, const GRID_T *grid, const uint8_t *states, int foot) {
    page_put("<g class=\"states\">");
    // Runs are half open and follow on one another: two bars of one state, one without and one of
    // another give 0 to 2, 2 to 3 and 3 to 4.
    for (int first = 0, last; first < grid->bars; first = last) {
        SENDER_STATE state = bar_state(states[first]);
        for (last = first + 1; last < grid->bars && bar_state(states[last]) == state; last++) {
        }
        // STATE_COUNT stands for no state here, and such a run is passed over.
        if (state != STATE_COUNT) put_state_run(chart, grid, state, first, last, foot);
    }
    page_put("</g>");
}

void chart_rule(const CHART_T *chart, int64_t value, const char *name, const char *label) {
    open_levels(chart);
    // From half a column before the first middle to half a column after the last, which is the
    // full width of the plot area.
    page_format("<path class=\"%s\" d=\"M-0.5 %lldH%.1f\"/></g>", name, (long long)value,
                COLUMNS - 0.5);
    // The group is closed by now, so the label needs y_of to find the line's height in viewBox
    // units.
    put_label(chart->left + chart->width - LABEL_GAP, y_of(chart, value) - LABEL_GAP,
              " class=\"rule\" text-anchor=\"end\"", label);
}

void chart_end(void) {
    page_put("</svg>\n");
}
