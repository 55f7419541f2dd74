// The live view: a full-screen table on the terminal, redrawn in place once
// a second, the totals on its top line, a row per sender, trouble first
// (silent, low, weak, then ok, each in the order of the RIDs), the units of
// the columns under their headings where the height has room for them, and
// at its foot the monitor's latest errors and the latest results of
// commands. Silent, low and weak rows say so in their state column, and in
// colour where the terminal has colour; retired senders (the senders file's)
// come last, in grey, "retired" in their state column.
//
// It fits the terminal's width by leaving out the least needed columns,
// and the top line's least needed items, so that no number is ever cut;
// its height by leaving out the last rows, which trouble first makes the
// ok ones, and says what it left out. A frame goes out in one write: the
// cursor goes home, each line overwrites the last frame's and clears only
// what is left of it, so that nothing is ever blank in between (no
// flicker). The view runs on the terminal's second screen; at the end it
// goes back to the first and leaves the last table there, all its rows.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "platform/terminal.h"
#include "text/output.h"
#include "text/time_text.h"
#include "tools/capture/say.h"
#include "tools/senders/core/verdict.h"
#include "tools/senders/form/form.h"
#include "tools/senders/form/live_columns.h"

enum {
    FRAME_SIZE = 131072,
    MAX_WIDTH = 512,
    MAX_ROWS = 200,
    FOOT_COUNT = 3, // of the errors, and of the notes
    FOOT_SIZE = MAX_WIDTH + 1,
    ITEM_SIZE = 80, // "the capture ends ... before now" with the longest span
};

static const char ENTER[] = "\x1b[?1049h\x1b[?25l"; // the second screen, no cursor
static const char LEAVE[] = "\x1b[?25h\x1b[?1049l";
static const char HOME[] = "\x1b[H";
static const char CLEAR_LINE[] = "\x1b[K";
static const char CLEAR_BELOW[] = "\x1b[J";
static const char RED[] = "\x1b[31m";
static const char YELLOW[] = "\x1b[33m";
static const char MAGENTA[] = "\x1b[35m";
static const char GREY[] = "\x1b[90m";
static const char PLAIN[] = "\x1b[m";

// The frame being built, cut at its size.
struct FRAME_T {
    char text[FRAME_SIZE];
    size_t used;
};

// The latest lines of one kind for the foot, the oldest first.
struct FOOT_T {
    char lines[FOOT_COUNT][FOOT_SIZE];
    int count;
};

static FRAME_T frame;
static FOOT_T errors, notes;
static bool colour;
static bool of_files; // whose "now" is their latest packet, not the clock

static void put(FRAME_T *out, const char *text, size_t length) {
    if (length > sizeof out->text - out->used) length = sizeof out->text - out->used;
    memcpy(out->text + out->used, text, length);
    out->used += length;
}

static void put_text(FRAME_T *out, const char *text) {
    put(out, text, strlen(text));
}

static const char *row_colour(const SUMMARY_T *summary) {
    if (!colour) return NULL;
    if (summary->retired) return GREY;
    switch (summary->state) {
    case STATE_SILENT:
        return RED;
    case STATE_LOW:
        return YELLOW;
    case STATE_WEAK:
        return MAGENTA;
    default:
        return NULL;
    }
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

// An item of the top line, with its place in the order of need: 0 is the
// most needed, and the line keeps the most needed items that fit whole, in
// their order on the line.
struct ITEM_T {
    const char *before; // its separator from the item shown before it
    char text[ITEM_SIZE];
    int need;
};

enum { LEAST_NEED = 7 };

// The items of need up to most into line; the length they need, which is
// size or more where they do not fit in it.
static size_t join(char *line, size_t size, const ITEM_T *items, int count, int most) {
    size_t used = 0;
    line[0] = '\0';
    for (int i = 0; i < count; i++) {
        if (items[i].need > most || !items[i].text[0]) continue;
        int written =
            snprintf(line + used, size - used, "%s%s", used ? items[i].before : "", items[i].text);
        if (written < 0 || (size_t)written >= size - used) return size;
        used += (size_t)written;
    }
    return used;
}

// Empty but for files that end long before the clock.
static void capture_age(char *text, size_t size, const SNAPSHOT_T *snapshot) {
    int64_t behind = of_files ? capture_behind(snapshot, clock_now()) : 0;
    text[0] = '\0';
    if (!behind) return;
    char span[SPAN_TEXT_SIZE];
    span_text(span, sizeof span, behind);
    (void)snprintf(text, size, "the capture ends %s before now", span);
}

// "2026-12-22 05:24:07  15 senders: 1 silent, 2 low, 0 weak  packets 120
// errors 2  lines 130", its least needed items left out until it fits the width
// (first lines, then the time, the errors and the packets). A sender
// silent and low counts in both, and its row says both. Of files that end
// long before the clock, "the capture ends 2 d 3 h before now" follows the
// counts, as needed as they are. Retired senders count in no trouble: where
// there are any, ", 1 retired" follows the weak. The senders alone may
// still be cut, on a terminal of 10 columns.
static int retired_count(const SNAPSHOT_T *snapshot) {
    int retired = 0;
    for (int i = 0; i < snapshot->count; i++)
        retired += snapshot->by_rid[i].retired;
    return retired;
}

static void totals_line(char *line, size_t size, const SNAPSHOT_T *snapshot, int columns) {
    const TOTALS_T *totals = &snapshot->fleet->totals;
    ITEM_T items[] = {
        {"", "", 6},   {"  ", "", 0}, {": ", "", 1}, {", ", "", 2}, {", ", "", 3},
        {", ", "", 3}, {"  ", "", 1}, {"  ", "", 4}, {"  ", "", 5}, {"  ", "", LEAST_NEED},
    };
    int retired = retired_count(snapshot);
    (void)time2str(items[0].text, sizeof items[0].text, snapshot->now);
    (void)snprintf(items[1].text, ITEM_SIZE, "%d senders", snapshot->count);
    (void)snprintf(items[2].text, ITEM_SIZE, "%d silent", snapshot->silent);
    (void)snprintf(items[3].text, ITEM_SIZE, "%d low", snapshot->low);
    (void)snprintf(items[4].text, ITEM_SIZE, "%d weak", snapshot->weak);
    if (retired) (void)snprintf(items[5].text, ITEM_SIZE, "%d retired", retired);
    capture_age(items[6].text, ITEM_SIZE, snapshot);
    (void)snprintf(items[7].text, ITEM_SIZE, "packets %" PRId64, totals->packets);
    (void)snprintf(items[8].text, ITEM_SIZE, "errors %" PRId64,
                   totals->checksum_errors + totals->length_errors + totals->refused_records);
    (void)snprintf(items[9].text, ITEM_SIZE, "lines %" PRId64, totals->lines);
    int count_of_items = (int)(sizeof items / sizeof items[0]);
    int most = 0;
    while (most < LEAST_NEED &&
           join(line, size, items, count_of_items, most + 1) <= (size_t)columns)
        most++;
    (void)join(line, size, items, count_of_items, most);
}

// "... and 12 more, all ok", or where trouble is left out too, "... and 12
// more: 1 weak, 11 ok", the retired last as they are: "..., 2 retired".
// rest is in trouble order, so that each state is one run of it.
static void more_line(char *line, size_t size, const SUMMARY_T *rest, int count) {
    int ok = 0;
    for (int i = 0; i < count; i++)
        ok += strcmp(state_class(&rest[i]), "ok") == 0;
    if (ok == count) {
        (void)snprintf(line, size, "... and %d more, all ok", count);
        return;
    }
    int used = snprintf(line, size, "... and %d more:", count);
    for (int i = 0, run = 1; i < count && used > 0 && (size_t)used < size; i++, run++) {
        const char *kind = state_class(&rest[i]);
        if (i + 1 < count && strcmp(state_class(&rest[i + 1]), kind) == 0) continue;
        used += snprintf(line + used, size - (size_t)used, "%s %d %s", run < i + 1 ? "," : "", run,
                         kind);
        run = 0;
    }
}

// The last occurrence of part in text, or NULL.
static const char *last_of(const char *text, const char *part) {
    const char *found = NULL;
    for (const char *at = strstr(text, part); at; at = strstr(at + 1, part))
        found = at;
    return found;
}

// A line of the foot fitted to columns: the argument of its call, between
// the first ("  and the last "), gives up its middle to "...", so that what
// follows it, a command's status or the reason of an error, stays whole; a
// line without one, or too long even so, is cut at its end.
static void fit_foot(char *out, size_t size, const char *text, int columns) {
    size_t length = strlen(text);
    const char *open = strstr(text, "(\"");
    const char *close = last_of(text, "\")");
    (void)snprintf(out, size, "%s", text);
    if (length <= (size_t)columns || !open || !close || close < open + 2) return;
    size_t head = (size_t)(open + 2 - text), tail = (size_t)(text + length - close);
    if (head + 3 + tail > (size_t)columns) return;
    size_t kept = (size_t)columns - head - 3 - tail; // of the argument
    (void)snprintf(out, size, "%.*s...%s", (int)(head + (kept + 1) / 2), text, close - kept / 2);
}

// The newest last; the oldest goes.
static void keep(FOOT_T *foot, const char *line) {
    if (foot->count == FOOT_COUNT) {
        memmove(foot->lines[0], foot->lines[1], sizeof foot->lines[0] * (FOOT_COUNT - 1));
        foot->count--;
    }
    fit_foot(foot->lines[foot->count++], FOOT_SIZE, line, MAX_WIDTH);
}

// The last count lines of foot.
static void draw_foot(FRAME_T *out, const FOOT_T *foot, int count, int columns, const char *tint) {
    char line[FOOT_SIZE];
    for (int i = foot->count - count; i < foot->count; i++) {
        fit_foot(line, sizeof line, foot->lines[i], columns);
        frame_line(out, line, columns, tint, false);
    }
}

static int least(int a, int b) {
    return a < b ? a : b;
}

// The table's lines into out: all rows, or as many as rows allow, where the
// foot takes at most half of what the top line and the headings leave, the
// errors first.
static void draw(FRAME_T *out, const SNAPSHOT_T *snapshot, int columns, int rows, bool all) {
    char line[MAX_WIDTH + 1];
    const SUMMARY_T *summaries = snapshot->by_trouble;
    int count = snapshot->count;
    LAYOUT_T layout;
    layout_widen(&layout, summaries, count, columns);
    layout_fit(&layout, columns);
    totals_line(line, sizeof line, snapshot, columns);
    frame_line(out, line, columns, NULL, true);
    layout_row(line, sizeof line, &layout, HEADINGS, NULL);
    frame_line(out, line, columns, NULL, false);
    int foot = all ? FOOT_COUNT * 2 : (rows - 2) / 2;
    int error_lines = least(errors.count, foot);
    int note_lines = least(notes.count, foot - error_lines);
    int room = all ? count + 1 : rows - 2 - error_lines - note_lines;
    // The units are the first to give way to a row.
    if (room > count) {
        layout_row(line, sizeof line, &layout, UNITS, NULL);
        frame_line(out, line, columns, NULL, false);
        room--;
    }
    for (int i = 0; i < count && i < room; i++) {
        if (i == room - 1 && count > room) {
            more_line(line, sizeof line, &summaries[i], count - i);
            frame_line(out, line, columns, NULL, false);
            break;
        }
        layout_row(line, sizeof line, &layout, VALUES, &summaries[i]);
        frame_line(out, line, columns, row_colour(&summaries[i]), false);
    }
    draw_foot(out, &errors, error_lines, columns, colour ? RED : NULL);
    draw_foot(out, &notes, note_lines, columns, NULL);
}
static void window(int *columns, int *rows) {
    if (!terminal_size(columns, rows)) {
        *columns = 80;
        *rows = 24;
    }
    if (*columns > MAX_WIDTH) *columns = MAX_WIDTH;
    if (*rows > MAX_ROWS) *rows = MAX_ROWS;
}

static void note(const char *line);

static bool wanted(const SENDERS_OPTIONS_T *options) {
    return options->form == LIVE_FORM;
}

static bool start(const SENDERS_OPTIONS_T *options, FLEET_T *) {
    of_files = options->file_count > 0;
    TERMINAL_KIND kind = terminal_open();
    if (kind == NO_TERMINAL) {
        say("quellbeam-senders: -live needs a terminal as standard output");
        return false;
    }
    if (kind == PLAIN_TERMINAL) {
        say("quellbeam-senders: -live needs a console that takes escape "
            "sequences (Windows 10 and later)");
        return false;
    }
    colour = terminal_colour();
    output_put(ENTER, sizeof ENTER - 1);
    output_flush();
    // A line on the terminal would be drawn over: the program's lines go to the foot.
    say_to(note);
    return true;
}

static void show(const SNAPSHOT_T *snapshot) {
    int columns, rows;
    window(&columns, &rows);
    frame.used = 0;
    put_text(&frame, HOME);
    draw(&frame, snapshot, columns, rows, false);
    put_text(&frame, CLEAR_BELOW);
    output_put(frame.text, frame.used);
    output_flush();
}

static void note(const char *line) {
    keep(&notes, line);
}

static void failed(const char *line) {
    keep(&errors, line);
}

// Back on the first screen, the table with all its rows, as the next lines
// of the terminal.
static bool finish(const SNAPSHOT_T *snapshot) {
    int columns, rows;
    window(&columns, &rows);
    frame.used = 0;
    put_text(&frame, LEAVE);
    draw(&frame, snapshot, columns, rows, true);
    put_text(&frame, "\r\n");
    output_put(frame.text, frame.used);
    output_flush();
    say_to(NULL);
    terminal_close();
    return true;
}

const OUTPUT_T live_form = {
    wanted, start, FORM_REFUSED, NULL, NULL, show, finish, NULL, note, failed,
};
