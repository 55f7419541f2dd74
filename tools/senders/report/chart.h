// The report's charts, as inline SVG: a plot area with a time axis in the
// capture's local time below it and a value axis with its unit to its left,
// and the series in it.
//
// A series is a path in units of its own, the column (or bar) on x and the
// value as the monitor shows it on y, which one transform of its group
// places in the plot area; the stroke keeps its width whatever the scale.
// So the values that the page plots are in it as they are, for a reader of
// the page to check against the capture, and no value needs rounding to a
// pixel. The svg element tells the axis (data-start, data-span, data-offset)
// and each plot area its values (data-low, data-high), which the page's
// script reads to tell the time and value under the pointer.
//
// A chart of rows (the strips of every sender) has a plot area per row and
// no value axis; chart_row gives the chart of one row.
#pragma once

#include <stdint.h>

#include "tools/senders/report/series.h"
#include "tools/senders/report/ticks.h"

enum {
    CHART_WIDTH = 720, // of the viewBox
    PLOT_LEFT = 72,
    PLOT_WIDTH = 640,
    PLOT_TOP = 32, // room for the unit above
    PLOT_HEIGHT = 150,
    // Room for a RID and rows as high as the larger text on a phone.
    STRIP_LEFT = 140,
    STRIP_WIDTH = 572,
    STRIP_HEIGHT = 26,
};

struct CHART_T {
    const char *kind;             // data-chart, and the class of its series
    const char *title;            // what it shows, for those who do not see it
    const char *unit;             // of the values
    int left, top, width, height; // the plot area, of each row
    int rows;                     // 1, or the strips' count
    VALUE_TICKS_T values;
};

// chart_begin - opens the svg element of chart on grid and draws its axes
//               and, for a chart of one row, its plot area
// chart_row   - draws the plot area of row, labelled, and gives its chart
// chart_line  - a level of a track as a line, broken where the time between
//               two packets is longer than silence
// chart_band  - a level of a track as a band from the least to the greatest
//               value of each column, broken as chart_line is
// chart_mean_link - the mean dBm of each column of a track as a line, broken
//               as chart_line is
// chart_bars  - counts, one a bar of the grid, as bars
// chart_states - behind a row's bars, over each run of bars of one state
//               (series.h's flags of a bar), a light band of the class
//               "state" and the state's name over the row, and a strong one
//               ("foot") foot units high along its foot; none where there
//               is none
// chart_rule  - a line across the plot area at value, with its label
// chart_end   - closes the svg element
void chart_begin(const CHART_T *chart, const GRID_T *grid);
CHART_T chart_row(const CHART_T *chart, int row, const char *label);
void chart_line(const CHART_T *chart, const TRACK_T *track, LEVEL level, int64_t silence,
                const char *name);
void chart_band(const CHART_T *chart, const TRACK_T *track, LEVEL level, int64_t silence,
                const char *name);
void chart_mean_link(const CHART_T *chart, const TRACK_T *track, int64_t silence, const char *name);
void chart_bars(const CHART_T *chart, const GRID_T *grid, const uint32_t *counts, const char *name);
void chart_states(const CHART_T *chart, const GRID_T *grid, const uint8_t *states, int foot);
void chart_rule(const CHART_T *chart, int64_t value, const char *name, const char *label);
void chart_end(void);
