#include "tools/senders/report/strips.h"

#include <stdio.h>

enum { STATE_BAND = 6 }; // of a strip's height, in units of the viewBox

#include "tools/senders/core/values.h"
#include "tools/senders/report/figure.h"
#include "tools/senders/report/page.h"
#include "tools/senders/report/table.h"

void put_capture(const SERIES_T *series, const SUMMARY_T *summaries, int count) {
    const GRID_T *grid = &series->grid;
    char bar[BAR_TEXT_SIZE], caption[TEXT_SIZE];
    per_bar(bar, sizeof bar, grid->bar);
    uint32_t most = 1;
    for (int i = 0; i < count; i++) {
        uint32_t of_sender = most_of(track_of(series, summaries[i].sender)->bars, grid->bars);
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
        // Each part in the colour of the state that the sender was in then,
        // behind the bars, which stand on a band of it that they never hide.
        const TRACK_T *track = track_of(series, summaries[i].sender);
        chart_states(&row, grid, track->states, STATE_BAND);
        CHART_T bars = row;
        bars.height -= STATE_BAND;
        chart_bars(&bars, grid, track->bars, "packets");
    }
    chart_end();
    close_figure();
    (void)snprintf(caption, sizeof caption,
                   "The monitor's reports of faulty lines (check-sum, length) %s", bar);
    open_figure("<figure>", caption);
    CHART_T errors =
        chart_of("errors", caption, "reports", 0, most_of(series->reports_per_bar, grid->bars));
    chart_begin(&errors, grid);
    chart_bars(&errors, grid, series->reports_per_bar, "errors");
    chart_end();
    close_figure();
    page_put("</div></section>\n");
}
