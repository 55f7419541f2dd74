// The text table: a row per sender sorted by RID, in columns as wide as
// their widest cell, numbers to the right; "-" for a value not known yet.
// By default it has the columns that fit 80 columns, so that a terminal
// shows each sender on one line: its state in words with its causes
// (core/verdict.h), since when, its packets, the battery and its forecast. -wide gives every
// value, headed by its name as in the other forms. A sender that the
// senders file names has its name beside its RID, in a column of the narrow
// table that is there only when one of the senders has a name, so that the
// table of a fleet without names stays as it was. The totals follow on a
// line of their own, which the narrow table breaks between whole items at
// 80 columns; after them, of files that end long before the clock, a line
// that says how long: their senders' states are as old.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "text/output.h"
#include "tools/senders/core/values.h"
#include "tools/senders/core/verdict.h"
#include "tools/senders/form/form.h"

enum { GUTTER = 2, NARROW_WIDTH = 80 };

// A column shows a value as the other forms do, or in words.
struct COLUMN_T {
    const SENDER_VALUE_T *value;
    const char *heading;
    void (*words)(const SUMMARY_T *summary, char *cell, size_t size); // NULL: the value
};

static void since_words(const SUMMARY_T *summary, char *cell, size_t size) {
    short_time(cell, size, summary->since);
}

// The narrow table's values and their headings: the values' names where
// they fit. At their widest realistic cells (8-digit RIDs, "silent, low,
// weak link", millions of packets, "low in 12 d") the line holds 74
// characters. The age, the interval, the trend and the link's means are
// left to -wide: since when tells how long a sender has been as it is (of
// a silent one, its latest packet), the forecast is what the trend is
// looked at for, and the state says a weak link; either mean would make
// the line 82 characters long.
static const struct {
    const char *name;
    const char *heading;
    void (*words)(const SUMMARY_T *summary, char *cell, size_t size);
} NARROW_COLUMNS[] = {
    {"RID", "RID", NULL},
    {"name", "name", NULL}, // only where a sender has one
    {"state", "state", verdict},
    {"since", "since", since_words},
    {"packets", "packets", NULL},
    {"pwr_last", "pwr", NULL},
    {"low_in_days", "forecast", forecast_text},
};

static COLUMN_T columns[SENDER_VALUE_COUNT];
static size_t column_count;
static bool shown[SENDER_VALUE_COUNT]; // of the columns, those in this table
static bool wide;
static bool of_files; // whose "now" is their latest packet, not the clock

static const SENDER_VALUE_T *value_named(const char *name) {
    for (size_t i = 0; i < SENDER_VALUE_COUNT; i++)
        if (strcmp(SENDER_VALUES[i].name, name) == 0) return &SENDER_VALUES[i];
    return NULL;
}

static bool wanted(const SENDERS_OPTIONS_T *options) {
    return options->form == TABLE_FORM;
}

static bool start(const SENDERS_OPTIONS_T *options, FLEET_T *) {
    column_count = 0;
    of_files = options->file_count > 0;
    wide = options->wide;
    if (wide) {
        for (size_t i = 0; i < SENDER_VALUE_COUNT; i++)
            columns[column_count++] = {&SENDER_VALUES[i], SENDER_VALUES[i].name, NULL};
        return true;
    }
    for (const auto &column : NARROW_COLUMNS)
        columns[column_count++] = {value_named(column.name), column.heading, column.words};
    return true;
}

static void cell_of(const SUMMARY_T *summary, size_t column, char *cell, size_t size) {
    if (columns[column].words)
        columns[column].words(summary, cell, size);
    else if (!columns[column].value->render(summary, cell, size))
        (void)snprintf(cell, size, "-");
}

// Words are text, to the left, whatever the value that they tell.
static bool right_aligned(size_t column) {
    return columns[column].value->number && !columns[column].words;
}

// The last column shown, whose padding is no part of the line.
static bool last_shown(size_t column) {
    for (size_t next = column + 1; next < column_count; next++)
        if (shown[next]) return false;
    return true;
}

static void put_cell(const char *cell, size_t column, int width) {
    if (!shown[column]) return;
    int pad = width - text_width(cell);
    bool right = right_aligned(column);
    bool last = last_shown(column);
    if (right) output_format("%*s", pad, "");
    output_put(cell, strlen(cell));
    if (!right && !last) output_format("%*s", pad, "");
    if (!last) output_format("%*s", GUTTER, "");
}

static void widen(const SUMMARY_T *summary, int *widths) {
    for (size_t column = 0; column < column_count; column++) {
        char cell[CELL_SIZE];
        cell_of(summary, column, cell, sizeof cell);
        if (text_width(cell) > widths[column]) widths[column] = text_width(cell);
    }
}

static void put_row(const SUMMARY_T *summary, const int *widths) {
    for (size_t column = 0; column < column_count; column++) {
        char cell[CELL_SIZE];
        cell_of(summary, column, cell, sizeof cell);
        put_cell(cell, column, widths[column]);
    }
    output_put("\n", 1);
}

static void put_totals(const FLEET_T *fleet) {
    int used = 0;
    for (size_t i = 0; i < TOTAL_VALUE_COUNT; i++) {
        char item[CELL_SIZE * 2];
        int length = snprintf(item, sizeof item, "%s %" PRId64, TOTAL_VALUES[i].name,
                              TOTAL_VALUES[i].value(fleet));
        if (used && !wide && used + GUTTER + length > NARROW_WIDTH) {
            output_put("\n", 1);
            used = 0;
        } else if (used) {
            output_format("%*s", GUTTER, "");
            used += GUTTER;
        }
        output_put(item, (size_t)length);
        used += length;
    }
    output_put("\n", 1);
}

// Of files, "now" is their latest packet: where that is long before the
// clock, as of a receiver that died, the table says so.
static void put_age(const SNAPSHOT_T *snapshot) {
    int64_t behind = of_files ? capture_behind(snapshot, clock_now()) : 0;
    if (!behind) return;
    char span[SPAN_TEXT_SIZE];
    span_text(span, sizeof span, behind);
    output_format("the capture ends %s before now\n", span);
}

// Every column of the wide table; the narrow one's name only where a
// sender has a name.
static void choose_shown(const SUMMARY_T *summaries, int count) {
    bool named = false;
    for (int i = 0; i < count && !named; i++) {
        char name[CELL_SIZE];
        named = owner_name(&summaries[i], name, sizeof name);
    }
    for (size_t column = 0; column < column_count; column++)
        shown[column] = wide || named || strcmp(columns[column].value->name, "name") != 0;
}

static bool finish(const SNAPSHOT_T *snapshot) {
    const SUMMARY_T *summaries = snapshot->by_rid;
    int count = snapshot->count;
    choose_shown(summaries, count);
    int widths[SENDER_VALUE_COUNT];
    for (size_t column = 0; column < column_count; column++)
        widths[column] = (int)strlen(columns[column].heading);
    for (int i = 0; i < count; i++)
        widen(&summaries[i], widths);
    for (size_t column = 0; column < column_count; column++)
        put_cell(columns[column].heading, column, widths[column]);
    output_put("\n", 1);
    // The senders in service, then the retired ones apart, each in the
    // RIDs' order.
    for (int retired = 0; retired < 2; retired++)
        for (int i = 0; i < count; i++)
            if (summaries[i].retired == (retired == 1)) put_row(&summaries[i], widths);
    output_put("\n", 1);
    put_totals(snapshot->fleet);
    put_age(snapshot);
    output_flush();
    return true;
}

const OUTPUT_T table_form = {
    wanted, start, FORM_REFUSED, NULL, NULL, NULL, finish, NULL, form_put_line, NULL,
};
