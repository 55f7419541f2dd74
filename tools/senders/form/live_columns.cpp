#include "tools/senders/form/live_columns.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "text/time_text.h"
#include "tools/senders/core/values.h"
#include "tools/senders/core/verdict.h"

enum { LIVE_CELL = CELL_SIZE };

// Seconds as the largest two units: 42s, 12m03s, 5h07m, 3d04h.
static void duration(char *cell, size_t size, int64_t seconds) {
    if (seconds < 60)
        (void)snprintf(cell, size, "%" PRId64 "s", seconds);
    else if (seconds < 3600)
        (void)snprintf(cell, size, "%" PRId64 "m%02" PRId64 "s", seconds / 60, seconds % 60);
    else if (seconds < 86400)
        (void)snprintf(cell, size, "%" PRId64 "h%02" PRId64 "m", seconds / 3600, seconds / 60 % 60);
    else
        (void)snprintf(cell, size, "%" PRId64 "d%02" PRId64 "h", seconds / 86400,
                       seconds / 3600 % 24);
}

static void rid(const SUMMARY_T *s, char *cell, size_t size) {
    packet_value(s, "RID", cell, size);
}
static void name(const SUMMARY_T *s, char *cell, size_t size) {
    (void)owner_name(s, cell, size);
}
static void since(const SUMMARY_T *s, char *cell, size_t size) {
    short_time(cell, size, s->since);
}
// As the top line's time and the monitor's stamps: the local time.
static void last(const SUMMARY_T *s, char *cell, size_t size) {
    (void)time2str(cell, size, s->sender->last_time);
}
static void age(const SUMMARY_T *s, char *cell, size_t size) {
    duration(cell, size, s->age);
}
static void packet_count(const SUMMARY_T *s, char *cell, size_t size) {
    (void)snprintf(cell, size, "%" PRId64, s->sender->packets);
}
static void interval(const SUMMARY_T *s, char *cell, size_t size) {
    if (s->has_gaps)
        duration(cell, size, (int64_t)(s->interval + 0.5));
    else
        (void)snprintf(cell, size, "-");
}
static void longest(const SUMMARY_T *s, char *cell, size_t size) {
    if (s->has_gaps || s->age > 0)
        duration(cell, size, s->silence_max);
    else
        (void)snprintf(cell, size, "-");
}
static void dbm(const SUMMARY_T *s, char *cell, size_t size) {
    (void)snprintf(cell, size, "%d", s->dbm_last);
}
static void mean(const SUMMARY_T *s, char *cell, size_t size) {
    (void)snprintf(cell, size, "%.1f", s->dbm_mean);
}
static void recent(const SUMMARY_T *s, char *cell, size_t size) {
    (void)snprintf(cell, size, "%.1f", s->dbm_recent);
}
static void sd(const SUMMARY_T *s, char *cell, size_t size) {
    (void)snprintf(cell, size, "%.1f", s->dbm_sd);
}
static void pwr(const SUMMARY_T *s, char *cell, size_t size) {
    (void)snprintf(cell, size, "%d", s->sender->last_packet.PWR);
}
static void pwr_min(const SUMMARY_T *s, char *cell, size_t size) {
    (void)snprintf(cell, size, "%d", s->sender->pwr_min);
}
static void trend(const SUMMARY_T *s, char *cell, size_t size) {
    if (s->has_trend)
        (void)snprintf(cell, size, "%.1f", s->trend);
    else
        (void)snprintf(cell, size, "-");
}
static void di(const SUMMARY_T *s, char *cell, size_t size) {
    packet_value(s, "DI", cell, size);
}
static void ad1(const SUMMARY_T *s, char *cell, size_t size) {
    packet_value(s, "AD1", cell, size);
}
static void ad2(const SUMMARY_T *s, char *cell, size_t size) {
    packet_value(s, "AD2", cell, size);
}
static void ad3(const SUMMARY_T *s, char *cell, size_t size) {
    packet_value(s, "AD3", cell, size);
}
static void ad4(const SUMMARY_T *s, char *cell, size_t size) {
    packet_value(s, "AD4", cell, size);
}

// In the order shown. A narrower terminal loses the columns of the highest
// drop first; 0 is never dropped. At their least widths those of drop 9
// and below fill 80 columns, and all of them 149. The state is in words
// with its causes (core/verdict.h), as wide as its widest. The names are
// there only where a sender has one (their least width is 0), and where
// the terminal is narrow they take the RIDs' place (names_for_rids). The durations
// carry their units in their cells; the others' units go on the line under
// the headings.
static const struct {
    const char *heading;
    const char *unit; // "" for none
    int least;        // width
    int drop;
    bool left; // aligned to the left
    void (*render)(const SUMMARY_T *summary, char *cell, size_t size);
} COLUMNS[] = {
    {"RID", "", 8, 0, true, rid},
    {"NAME", "", 0, 0, true, name},
    {"STATE", "", 6, 0, true, verdict},
    {"SINCE", "", 12, 2, true, since},
    {"LAST", "", 19, 14, true, last},
    {"AGE", "", 6, 1, false, age},
    {"PKTS", "", 7, 8, false, packet_count},
    {"INTVL", "", 6, 9, false, interval},
    {"MAXGAP", "", 6, 12, false, longest},
    {"DBM", "dBm", 4, 6, false, dbm},
    {"MEAN", "dBm", 5, 10, false, mean},
    {"RECENT", "dBm", 6, 4, false, recent},
    {"SD", "dB", 4, 13, false, sd},
    {"PWR", "mV", 5, 3, false, pwr},
    {"PWRMIN", "mV", 6, 15, false, pwr_min},
    {"TREND", "mV/day", 6, 11, false, trend},
    {"FORECAST", "", 11, 5, true, forecast_text},
    {"DI", "", 2, 16, false, di},
    {"AD1", "mV", 4, 17, false, ad1},
    {"AD2", "mV", 4, 18, false, ad2},
    {"AD3", "mV", 4, 19, false, ad3},
    {"AD4", "mV", 4, 20, false, ad4},
};
static_assert(sizeof COLUMNS / sizeof COLUMNS[0] == LIVE_COLUMN_COUNT, "every column counted");

enum { RID_COLUMN = 0, NAME_COLUMN = 1 };

// The first count characters of text, the last of them "~" where it is cut.
static void cut_to(char *text, int count) {
    int width = 0;
    char *last = text; // where the character kept last begins
    for (char *c = text; *c; c++) {
        if (((unsigned char)*c & 0xc0) == 0x80) continue;
        if (++width > count) {
            last[0] = '~';
            last[1] = '\0';
            return;
        }
        last = c;
    }
}

// A cell of a summary: where the RIDs give way to names, its name if it has one.
static void cell_of(const LAYOUT_T *layout, int c, const SUMMARY_T *summary, char *cell,
                    size_t size) {
    if (c == RID_COLUMN && layout->names_for_rids && owner_name(summary, cell, size)) {
        cut_to(cell, NARROW_NAME);
        return;
    }
    COLUMNS[c].render(summary, cell, size);
}

void layout_widen(LAYOUT_T *layout, const SUMMARY_T *summaries, int count, int columns) {
    layout->names_for_rids = columns <= NARROW_WIDTH;
    for (int c = 0; c < LIVE_COLUMN_COUNT; c++)
        layout->widths[c] = COLUMNS[c].least;
    for (int i = 0; i < count; i++) {
        for (int c = 0; c < LIVE_COLUMN_COUNT; c++) {
            char cell[LIVE_CELL];
            cell_of(layout, c, &summaries[i], cell, sizeof cell);
            if (text_width(cell) > layout->widths[c]) layout->widths[c] = text_width(cell);
        }
    }
    if (layout->names_for_rids) layout->widths[NAME_COLUMN] = 0;
    if (layout->widths[NAME_COLUMN] && layout->widths[NAME_COLUMN] < (int)strlen("NAME"))
        layout->widths[NAME_COLUMN] = (int)strlen("NAME");
}

static int total_width(const LAYOUT_T *layout) {
    int total = -1;
    for (int c = 0; c < LIVE_COLUMN_COUNT; c++)
        if (layout->widths[c]) total += layout->widths[c] + 1;
    return total;
}

// Leaves out the columns of the highest drop until the rest fits.
void layout_fit(LAYOUT_T *layout, int columns) {
    while (total_width(layout) > columns) {
        int worst = -1;
        for (int c = 0; c < LIVE_COLUMN_COUNT; c++)
            if (layout->widths[c] && COLUMNS[c].drop &&
                (worst < 0 || COLUMNS[c].drop > COLUMNS[worst].drop))
                worst = c;
        if (worst < 0) return;
        layout->widths[worst] = 0;
    }
}

// A line of cells, cut at columns: the headings, their units, or the values
// of summary.
void layout_row(char *line, size_t size, const LAYOUT_T *layout, ROW_KIND kind,
                const SUMMARY_T *summary) {
    size_t used = 0;
    line[0] = '\0';
    for (int c = 0; c < LIVE_COLUMN_COUNT; c++) {
        if (!layout->widths[c]) continue;
        char cell[LIVE_CELL];
        if (kind == VALUES)
            cell_of(layout, c, summary, cell, sizeof cell);
        else
            (void)snprintf(cell, sizeof cell, "%s",
                           kind == HEADINGS ? COLUMNS[c].heading : COLUMNS[c].unit);
        // Padded by characters, not bytes: a name may be of any language.
        int pad = layout->widths[c] - text_width(cell);
        if (pad < 0) pad = 0;
        int written = snprintf(line + used, size - used, "%s%*s%s%*s", used ? " " : "",
                               COLUMNS[c].left ? 0 : pad, "", cell, COLUMNS[c].left ? pad : 0, "");
        if (written < 0 || (size_t)written >= size - used) return;
        used += (size_t)written;
    }
    // The last column's padding is no part of the line.
    while (used > 0 && line[used - 1] == ' ')
        line[--used] = '\0';
}
