// CSV: a header row of the value names, then a row per sender sorted by RID;
// a value not known yet is empty. Only the owner's names and places may hold
// a comma or a quote: such a cell goes in quotes, its quotes doubled, as
// every reader of CSV takes it (RFC 4180). The totals, which have other
// columns, are left to the other forms.
#include <stdio.h>
#include <string.h>

#include "text/output.h"
#include "tools/senders/core/values.h"
#include "tools/senders/form/form.h"

static bool wanted(const SENDERS_OPTIONS_T *options) {
    return options->form == CSV_FORM;
}

static void put_cell(const char *cell) {
    if (!strpbrk(cell, ",\"")) {
        output_put(cell, strlen(cell));
        return;
    }
    output_put("\"", 1);
    for (const char *rest = cell; *rest; rest++) {
        size_t plain = strcspn(rest, "\"");
        output_put(rest, plain);
        rest += plain;
        if (!*rest) break;
        output_put("\"\"", 2);
    }
    output_put("\"", 1);
}

static bool finish(const SNAPSHOT_T *snapshot) {
    for (size_t column = 0; column < SENDER_VALUE_COUNT; column++)
        output_format("%s%s", column ? "," : "", SENDER_VALUES[column].name);
    output_put("\n", 1);
    for (int i = 0; i < snapshot->count; i++) {
        for (size_t column = 0; column < SENDER_VALUE_COUNT; column++) {
            char cell[CELL_SIZE];
            if (!SENDER_VALUES[column].render(&snapshot->by_rid[i], cell, sizeof cell))
                cell[0] = '\0';
            if (column) output_put(",", 1);
            put_cell(cell);
        }
        output_put("\n", 1);
    }
    output_flush();
    return true;
}

const OUTPUT_T csv_form = {
    wanted, form_ready, FORM_REFUSED, NULL, NULL, NULL, finish, NULL, form_put_line, NULL,
};
