// What the report's charts share: a figure with its caption around a
// chart, the chart of a kind on the report's value scale, and the ranges and
// heights of what the series hold.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/senders/report/chart.h"
#include "tools/senders/report/series.h"

enum { TEXT_SIZE = 160, BAR_TEXT_SIZE = 32 };

// chart_of     - a chart of one plot area whose value axis spans least to
//                most
// open_figure  - writes figure, the figure's start tag, and its caption
// close_figure - ends the figure
// most_of      - the greatest of count counts, 1 at least
// level_range  - the least and greatest value of a level in a track, as the
//                monitor shows it; false for a track without packets
// per_bar      - "per hour", "per 5 min", "per 2 days": a bar's length
// track_of     - the track of a sender of the series' fleet
CHART_T chart_of(const char *kind, const char *title, const char *unit, int64_t least,
                 int64_t most);
void open_figure(const char *figure, const char *caption);
void close_figure(void);
uint32_t most_of(const uint32_t *counts, int count);
bool level_range(const TRACK_T *track, LEVEL level, int64_t *least, int64_t *most);
void per_bar(char *text, size_t size, int64_t bar);
const TRACK_T *track_of(const SERIES_T *series, const SENDER_T *sender);
