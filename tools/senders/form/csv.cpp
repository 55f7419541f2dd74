// CSV: a header row of the value names, then a row per sender sorted by RID;
// a value not known yet is empty. No value holds a comma or a quote. The
// totals, which have other columns, are left to the other forms.
#include <stdio.h>
#include <string.h>

#include "text/output.h"
#include "tools/senders/form/form.h"
#include "tools/senders/core/values.h"

static SUMMARY_T summaries[MAX_SENDERS];

static bool finish(const VIEW_T *view) {
    for (size_t column = 0; column < SENDER_VALUE_COUNT; column++)
        output_format("%s%s", column ? "," : "", SENDER_VALUES[column].name);
    output_put("\n", 1);
    int count = view_summary(view, summaries);
    for (int i = 0; i < count; i++) {
        for (size_t column = 0; column < SENDER_VALUE_COUNT; column++) {
            char cell[CELL_SIZE];
            if (!SENDER_VALUES[column].render(&summaries[i], cell, sizeof cell)) cell[0] = '\0';
            output_format("%s%s", column ? "," : "", cell);
        }
        output_put("\n", 1);
    }
    output_flush();
    return true;
}

const FORM_T csv_form = {form_ready, form_unmoved, form_put_line, finish};
