// The text table: a row per sender sorted by RID, in columns as wide as
// their widest cell, numbers to the right; "-" for a value not known yet.
// The totals follow on a line of their own.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "text/output.h"
#include "tools/senders/form.h"
#include "tools/senders/values.h"

// Lays the table out in two passes over the same summaries, both started by finish: the first
// measures, the second prints. Cells are not kept in between; each pass renders them anew through
// cell_of, so the widths hold only while the summaries stay unchanged. The heading line goes
// through put_cell like the rows, which keeps it aligned with them.
enum { GUTTER = 2 };

static SUMMARY_T summaries[MAX_SENDERS];

static void cell_of(const SUMMARY_T *summary, size_t column, char *cell, size_t size) {
    if (!SENDER_VALUES[column].render(summary, cell, size)) (void)snprintf(cell, size, "-");
}

static void put_cell(const char *cell, size_t column, int width, bool last) {
    // Not negative, since widen has measured this same text: "-71" in a column 8 wide gets 5
    // spaces, put before it as it is a number.
    int pad = width - (int)strlen(cell);
    bool right = SENDER_VALUES[column].number;
    if (right) output_format("%*s", pad, "");
    output_put(cell, strlen(cell));
    // A text in the last column gets no padding, so that lines don't end in spaces.
    if (!right && !last) output_format("%*s", pad, "");
    if (!last) output_format("%*s", GUTTER, "");
}

static void widen(const SUMMARY_T *summary, int *widths) {
    for (size_t column = 0; column < SENDER_VALUE_COUNT; column++) {
        char cell[CELL_SIZE];
        cell_of(summary, column, cell, sizeof cell);
        if ((int)strlen(cell) > widths[column]) widths[column] = (int)strlen(cell);
    }
}

static void put_row(const SUMMARY_T *summary, const int *widths) {
    for (size_t column = 0; column < SENDER_VALUE_COUNT; column++) {
        char cell[CELL_SIZE];
        cell_of(summary, column, cell, sizeof cell);
        put_cell(cell, column, widths[column], column + 1 == SENDER_VALUE_COUNT);
    }
    output_put("\n", 1);
}

static bool finish(const VIEW_T *view) {
    int count = view_summary(view, summaries);
    int widths[SENDER_VALUE_COUNT];
    // Widths start from the headings, so with no senders the heading line still comes out whole.
    for (size_t column = 0; column < SENDER_VALUE_COUNT; column++)
        widths[column] = (int)strlen(SENDER_VALUES[column].name);
    // Every row is measured before anything is printed, as a later row may widen a column.
    for (int i = 0; i < count; i++)
        widen(&summaries[i], widths);
    for (size_t column = 0; column < SENDER_VALUE_COUNT; column++)
        put_cell(SENDER_VALUES[column].name, column, widths[column],
                 column + 1 == SENDER_VALUE_COUNT);
    output_put("\n", 1);
    for (int i = 0; i < count; i++)
        put_row(&summaries[i], widths);
    output_put("\n", 1);
    for (size_t i = 0; i < TOTAL_VALUE_COUNT; i++)
        output_format("%s%s %" PRId64, i ? "  " : "", TOTAL_VALUES[i].name,
                      TOTAL_VALUES[i].value(view->fleet));
    output_put("\n", 1);
    output_flush();
    return true;
}

const FORM_T table_form = {form_ready, form_unmoved, form_put_line, finish};
