// JSON: one object a line for each sender sorted by RID, then one for the
// totals, which has no RID. A value not known yet is null; texts are
// quoted, and none holds a quote or a backslash.
#include <inttypes.h>
#include <stdio.h>

#include "text/output.h"
#include "tools/senders/form.h"
#include "tools/senders/values.h"

static SUMMARY_T summaries[MAX_SENDERS];

static void put_sender(const SUMMARY_T *summary) {
    for (size_t column = 0; column < SENDER_VALUE_COUNT; column++) {
        char cell[CELL_SIZE];
        const char *quote = SENDER_VALUES[column].number ? "" : "\"";
        output_format("%s\"%s\":", column ? "," : "{", SENDER_VALUES[column].name);
        if (SENDER_VALUES[column].render(summary, cell, sizeof cell))
            output_format("%s%s%s", quote, cell, quote);
        else
            output_format("null");
    }
    output_put("}\n", 2);
}

static bool finish(const VIEW_T *view) {
    int count = view_summary(view, summaries);
    for (int i = 0; i < count; i++)
        put_sender(&summaries[i]);
    for (size_t i = 0; i < TOTAL_VALUE_COUNT; i++)
        output_format("%s\"%s\":%" PRId64, i ? "," : "{", TOTAL_VALUES[i].name,
                      TOTAL_VALUES[i].value(view->fleet));
    output_put("}\n", 2);
    output_flush();
    return true;
}

const FORM_T json_form = {form_ready, form_unmoved, form_put_line, finish};
