#include "tools/senders/report/table.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "tools/senders/core/values.h"
#include "tools/senders/core/verdict.h"
#include "tools/senders/report/page.h"

// A value of a sender as the table form shows it, "-" where not known yet.
static void cell_of(const SUMMARY_T *summary, size_t column, char *cell, size_t size) {
    // A false return from render means that there is no value, and whatever it left in cell is
    // replaced.
    if (!SENDER_VALUES[column].render(summary, cell, size)) (void)snprintf(cell, size, "-");
}

void value_of(const SUMMARY_T *summary, const char *name, char *cell, size_t size) {
    // The search stops at the last column without comparing it, so the index stays in range; a
    // name that is not in the list gets the last column's value.
    size_t column = 0;
    while (column + 1 < SENDER_VALUE_COUNT && strcmp(SENDER_VALUES[column].name, name) != 0)
        column++;
    cell_of(summary, column, cell, size);
}

void put_value(const SUMMARY_T *summary, const char *name) {
    char cell[CELL_SIZE];
    value_of(summary, name, cell, sizeof cell);
    page_text(cell);
}

void put_totals(const FLEET_T *fleet) {
    page_put("<div class=\"scroll\"><table class=\"totals\"><tr>");
    for (size_t i = 0; i < TOTAL_VALUE_COUNT; i++)
        page_format("<th>%s</th>", TOTAL_VALUES[i].name);
    page_put("</tr><tr>");
    for (size_t i = 0; i < TOTAL_VALUE_COUNT; i++)
        page_format("<td class=\"n\">%" PRId64 "</td>", TOTAL_VALUES[i].value(fleet));
    page_put("</tr></table></div>\n");
}

// The columns in the table's order: what tells a sender in trouble first,
// then the rest in the order of the JSON form. The state is in words with
// its causes (core/verdict.h), which say the flags low and weak; when they
// began, the section of the sender says.
static const char *const FIRST_COLUMNS[] = {"RID",   "name",  "place",   "state",
                                            "since", "age_s", "pwr_last"};
static const char *const LEFT_OUT[] = {"first", "low", "weak", "low_since", "weak_since"};

static bool left_out(const char *name) {
    for (const char *out : LEFT_OUT)
        if (strcmp(out, name) == 0) return true;
    return false;
}

static bool first_column(const char *name) {
    for (const char *first : FIRST_COLUMNS)
        if (strcmp(first, name) == 0) return true;
    return false;
}

// The name and the place are columns where a sender has one: a capture
// without a senders file has its table as before.
static bool anyone_has(const SUMMARY_T *summaries, int count, size_t column) {
    for (int i = 0; i < count; i++) {
        char cell[CELL_SIZE];
        if (SENDER_VALUES[column].render(&summaries[i], cell, sizeof cell)) return true;
    }
    return false;
}

static bool owners_column(const char *name) {
    return strcmp(name, "name") == 0 || strcmp(name, "place") == 0;
}

static size_t column_order(size_t *order, const SUMMARY_T *summaries, int senders) {
    size_t count = 0;
    for (const char *first : FIRST_COLUMNS)
        for (size_t column = 0; column < SENDER_VALUE_COUNT; column++)
            if (strcmp(SENDER_VALUES[column].name, first) == 0 &&
                (!owners_column(first) || anyone_has(summaries, senders, column)))
                order[count++] = column;
    for (size_t column = 0; column < SENDER_VALUE_COUNT; column++)
        if (!first_column(SENDER_VALUES[column].name) && !left_out(SENDER_VALUES[column].name))
            order[count++] = column;
    return count;
}

// A cell's text; an ISO time may break after its date.
static void put_cell(const char *cell) {
    // The length is tested first, so that cell[10] is read only within the text.
    // 2024-05-01T12:00:00 is split into its ten characters of date, the T and 12:00:00.
    if (strlen(cell) < 19 || cell[10] != 'T') {
        page_text(cell);
        return;
    }
    char date[11];
    memcpy(date, cell, 10);
    date[10] = '\0';
    page_text(date);
    page_put("T<wbr>");
    page_text(cell + 11);
}

static void put_row(const SUMMARY_T *summary, const size_t *order, size_t columns) {
    page_format("<tr class=\"%s\">", state_class(summary));
    for (size_t i = 0; i < columns; i++) {
        size_t column = order[i];
        char cell[CELL_SIZE];
        if (strcmp(SENDER_VALUES[column].name, "state") == 0)
            verdict(summary, cell, sizeof cell);
        else
            cell_of(summary, column, cell, sizeof cell);
        page_format("<td%s data-name=\"%s\">", SENDER_VALUES[column].number ? " class=\"n\"" : "",
                    SENDER_VALUES[column].name);
        if (i == 0) {
            page_put("<a href=\"#s-");
            page_text(cell);
            page_put("\">");
        }
        put_cell(cell);
        page_put(i == 0 ? "</a></td>" : "</td>");
    }
    page_put("</tr>\n");
}

// A column's name, which may break after each underscore, so that the
// table fits a narrow screen and a page.
static void put_head(const char *name) {
    page_put("<th>");
    // An underscore at the end gets no break: pwr_last may break before last, but a name ending in
    // _ stays whole.
    for (const char *p = name; *p; p++) {
        char one[2] = {*p, '\0'};
        page_put(one);
        if (*p == '_' && p[1]) page_put("<wbr>");
    }
    page_put("</th>");
}

void put_table(const SUMMARY_T *summaries, int count) {
    size_t order[SENDER_VALUE_COUNT];
    size_t columns = column_order(order, summaries, count);
    page_put("<div class=\"scroll\"><table class=\"senders\"><thead><tr>");
    for (size_t i = 0; i < columns; i++)
        put_head(SENDER_VALUES[order[i]].name);
    page_put("</tr></thead><tbody>\n");
    for (int i = 0; i < count; i++)
        put_row(&summaries[i], order, columns);
    page_put("</tbody></table></div>\n");
}
