// The columns of the live view (live.cpp): each sender's values as its
// cells show them, and the layout that fits them to the terminal's width by
// leaving out the least needed columns, so that no number is ever cut. A
// sender that the senders file names has its name beside its RID; at
// NARROW_WIDTH columns and less, its name instead of its RID, cut to
// NARROW_NAME characters.
#pragma once

#include <stddef.h>

#include "tools/senders/core/fleet.h"

enum { LIVE_COLUMN_COUNT = 22, NARROW_WIDTH = 80, NARROW_NAME = 20 };

// Which columns, how wide: the layout for a width.
struct LAYOUT_T {
    int widths[LIVE_COLUMN_COUNT]; // 0 for a column left out
    bool names_for_rids;           // narrow: the RID column shows the names
};

enum ROW_KIND { HEADINGS, UNITS, VALUES };

// layout_widen - every column at its least width, or as wide as its widest
//                cell among count summaries, for a terminal of columns
// layout_fit   - leaves out the least needed columns until the rest fits
//                columns characters
// layout_row   - a line of the layout's cells into line, of size bytes: the
//                headings, their units, or the values of summary; the last
//                column's padding left off
void layout_widen(LAYOUT_T *layout, const SUMMARY_T *summaries, int count, int columns);
void layout_fit(LAYOUT_T *layout, int columns);
void layout_row(char *line, size_t size, const LAYOUT_T *layout, ROW_KIND kind,
                const SUMMARY_T *summary);
