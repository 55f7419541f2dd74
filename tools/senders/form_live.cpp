// The live view: a full-screen table on the terminal, redrawn in place once
// a second, the totals on its top line, a row per sender sorted by RID, the
// latest results of commands at its foot. Silent and low rows say so in
// their state column, and in colour where the terminal has colour.
//
// It fits the terminal's width by leaving out the least needed columns, and
// its height by leaving out the last rows. A frame goes out in one write:
// the cursor goes home, each line overwrites the last frame's and clears
// only what is left of it, so that nothing is ever blank in between (no
// flicker). The view runs on the terminal's second screen; at the end it
// goes back to the first and leaves the last table there, all its rows.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "platform/terminal.h"
#include "text/output.h"
#include "text/time_text.h"
#include "tools/senders/form.h"
#include "tools/senders/values.h"

enum {
    FRAME_SIZE = 131072,
    MAX_WIDTH = 512,
    MAX_ROWS = 200,
    NOTE_COUNT = 3,
    NOTE_SIZE = 256,
    LIVE_CELL = 16,
};

static const char ENTER[] = "\x1b[?1049h\x1b[?25l"; // the second screen, no cursor
static const char LEAVE[] = "\x1b[?25h\x1b[?1049l";
static const char HOME[] = "\x1b[H";
static const char CLEAR_LINE[] = "\x1b[K";
static const char CLEAR_BELOW[] = "\x1b[J";
static const char RED[] = "\x1b[31m";
static const char YELLOW[] = "\x1b[33m";
static const char PLAIN[] = "\x1b[m";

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
static void state(const SUMMARY_T *s, char *cell, size_t size) {
    (void)snprintf(cell, size, "%s", state_name(s->state));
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

// In the order shown. A narrow terminal loses the columns of the highest
// drop first; 0 is never dropped. At their least widths they fill 80.
static const struct {
    const char *heading;
    int least; // width
    int drop;
    bool left; // aligned to the left
    void (*render)(const SUMMARY_T *summary, char *cell, size_t size);
} COLUMNS[] = {
    {"RID", 8, 0, true, rid},          {"STATE", 6, 0, true, state},
    {"AGE", 6, 1, false, age},         {"PKTS", 7, 4, false, packet_count},
    {"INTVL", 6, 5, false, interval},  {"MAXGAP", 6, 8, false, longest},
    {"DBM", 4, 3, false, dbm},         {"MEAN", 5, 7, false, mean},
    {"SD", 4, 9, false, sd},           {"PWR", 5, 2, false, pwr},
    {"PWRMIN", 6, 10, false, pwr_min}, {"TREND", 6, 6, false, trend},
};
enum { COLUMN_COUNT = sizeof COLUMNS / sizeof COLUMNS[0] };

// The frame being built, cut at its size.
struct FRAME_T {
    char text[FRAME_SIZE];
    size_t used;
};

static FRAME_T frame;
static SUMMARY_T summaries[MAX_SENDERS];
static char notes[NOTE_COUNT][NOTE_SIZE];
static int note_count;
static bool colour;

static void put(FRAME_T *out, const char *text, size_t length) {
    if (length > sizeof out->text - out->used) length = sizeof out->text - out->used;
    memcpy(out->text + out->used, text, length);
    out->used += length;
}

static void put_text(FRAME_T *out, const char *text) {
    put(out, text, strlen(text));
}

// The layout for a width: which columns, how wide.
struct LAYOUT_T {
    int widths[COLUMN_COUNT]; // 0 for a column left out
};

static void widen(LAYOUT_T *layout, int count) {
    for (int c = 0; c < COLUMN_COUNT; c++)
        layout->widths[c] = COLUMNS[c].least;
    for (int i = 0; i < count; i++) {
        for (int c = 0; c < COLUMN_COUNT; c++) {
            char cell[LIVE_CELL];
            COLUMNS[c].render(&summaries[i], cell, sizeof cell);
            if ((int)strlen(cell) > layout->widths[c]) layout->widths[c] = (int)strlen(cell);
        }
    }
}

static int total_width(const LAYOUT_T *layout) {
    int total = -1;
    for (int c = 0; c < COLUMN_COUNT; c++)
        if (layout->widths[c]) total += layout->widths[c] + 1;
    return total;
}

// Leaves out the columns of the highest drop until the rest fits.
static void fit(LAYOUT_T *layout, int columns) {
    while (total_width(layout) > columns) {
        int worst = -1;
        for (int c = 0; c < COLUMN_COUNT; c++)
            if (layout->widths[c] && COLUMNS[c].drop &&
                (worst < 0 || COLUMNS[c].drop > COLUMNS[worst].drop))
                worst = c;
        if (worst < 0) return;
        layout->widths[worst] = 0;
    }
}

// A line of cells, cut at columns.
static void format_row(char *line, size_t size, const LAYOUT_T *layout, const SUMMARY_T *summary) {
    size_t used = 0;
    line[0] = '\0';
    for (int c = 0; c < COLUMN_COUNT; c++) {
        if (!layout->widths[c]) continue;
        char cell[LIVE_CELL];
        if (summary)
            COLUMNS[c].render(summary, cell, sizeof cell);
        else
            (void)snprintf(cell, sizeof cell, "%s", COLUMNS[c].heading);
        int written = snprintf(line + used, size - used, COLUMNS[c].left ? "%s%-*s" : "%s%*s",
                               used ? " " : "", layout->widths[c], cell);
        if (written < 0 || (size_t)written >= size - used) return;
        used += (size_t)written;
    }
    // The last column's padding is no part of the line.
    while (used > 0 && line[used - 1] == ' ')
        line[--used] = '\0';
}

static const char *row_colour(const SUMMARY_T *summary) {
    if (!colour || summary->state == STATE_OK) return NULL;
    return summary->state == STATE_SILENT ? RED : YELLOW;
}

// A line of the frame: cut at the width, in colour when given. Lines after
// the first begin on a new line; a line shorter than the width clears the
// rest of the last frame's.
static void frame_line(FRAME_T *out, const char *text, int columns, const char *tint, bool first) {
    if (!first) put_text(out, "\r\n");
    size_t length = strlen(text);
    if (length > (size_t)columns) length = (size_t)columns;
    if (tint) put_text(out, tint);
    put(out, text, length);
    if (tint) put_text(out, PLAIN);
    if (length < (size_t)columns) put_text(out, CLEAR_LINE);
}

// "05:24:07  3 senders: 1 silent, 1 low  packets 120  errors 2  lines 130",
// cut at the width.
static void totals_line(char *line, size_t size, const VIEW_T *view, int count) {
    int silent = 0, low = 0;
    for (int i = 0; i < count; i++) {
        silent += summaries[i].state == STATE_SILENT;
        low += summaries[i].state == STATE_LOW;
    }
    char time[TIME_TEXT_SIZE];
    const TOTALS_T *totals = &view->fleet->totals;
    (void)snprintf(line, size,
                   "%s  %d senders: %d silent, %d low  packets %" PRId64 "  errors %" PRId64
                   "  lines %" PRId64,
                   time2str(time, sizeof time, view->now), count, silent, low, totals->packets,
                   totals->checksum_errors + totals->length_errors + totals->refused_records,
                   totals->lines);
}

// The table's lines into out: all rows, or as many as rows allow.
static void draw(FRAME_T *out, const VIEW_T *view, int columns, int rows, bool all) {
    char line[MAX_WIDTH + 1];
    int count = view_summary(view, summaries);
    LAYOUT_T layout;
    widen(&layout, count);
    fit(&layout, columns);
    totals_line(line, sizeof line, view, count);
    frame_line(out, line, columns, NULL, true);
    format_row(line, sizeof line, &layout, NULL);
    frame_line(out, line, columns, NULL, false);
    int room = all ? count : rows - 2 - note_count;
    for (int i = 0; i < count && i < room; i++) {
        if (i == room - 1 && count > room) {
            (void)snprintf(line, sizeof line, "... and %d more", count - i);
            frame_line(out, line, columns, NULL, false);
            break;
        }
        format_row(line, sizeof line, &layout, &summaries[i]);
        frame_line(out, line, columns, row_colour(&summaries[i]), false);
    }
    for (int i = 0; i < note_count; i++)
        frame_line(out, notes[i], columns, NULL, false);
}

static void window(int *columns, int *rows) {
    if (!terminal_size(columns, rows)) {
        *columns = 80;
        *rows = 24;
    }
    if (*columns > MAX_WIDTH) *columns = MAX_WIDTH;
    if (*rows > MAX_ROWS) *rows = MAX_ROWS;
}

static bool start(const SENDERS_OPTIONS_T *) {
    TERMINAL_KIND kind = terminal_open();
    if (kind == NO_TERMINAL) {
        (void)fprintf(stderr, "quellbeam-senders: -live needs a terminal as standard output\n");
        return false;
    }
    if (kind == PLAIN_TERMINAL) {
        (void)fprintf(stderr, "quellbeam-senders: -live needs a console that takes escape "
                              "sequences (Windows 10 and later)\n");
        return false;
    }
    colour = terminal_colour();
    output_put(ENTER, sizeof ENTER - 1);
    output_flush();
    return true;
}

static void show(const VIEW_T *view) {
    int columns, rows;
    window(&columns, &rows);
    frame.used = 0;
    put_text(&frame, HOME);
    draw(&frame, view, columns, rows, false);
    put_text(&frame, CLEAR_BELOW);
    output_put(frame.text, frame.used);
    output_flush();
}

// The newest last; the oldest goes.
static void note(const char *line) {
    if (note_count == NOTE_COUNT) {
        memmove(notes[0], notes[1], sizeof notes[0] * (NOTE_COUNT - 1));
        note_count--;
    }
    (void)snprintf(notes[note_count++], sizeof notes[0], "%s", line);
}

// Back on the first screen, the table with all its rows, as the next lines
// of the terminal.
static bool finish(const VIEW_T *view) {
    int columns, rows;
    window(&columns, &rows);
    frame.used = 0;
    put_text(&frame, LEAVE);
    draw(&frame, view, columns, rows, true);
    put_text(&frame, "\r\n");
    output_put(frame.text, frame.used);
    output_flush();
    terminal_close();
    return true;
}

const FORM_T live_form = {start, show, note, finish};
