// The lines of a capture, collected byte by byte.
//
// A capture is what the monitor printed, from a pipe or a file: lines that end
// in LF, or CR LF where a console of Windows wrote them, of any length and any
// bytes. line_add collects one line at a time, line_take the same from a block
// of bytes at once; a line longer than LINE_CAPACITY is counted but not kept,
// since no line that the programs read from a capture is that long: an echo
// has 70 characters and a record of quellbeam-decode about 300 in its JSON
// form, which leaves room for the fields that others add to it.
#pragma once

#include <stddef.h>

enum {
    LINE_CAPACITY = 4096, // longer lines are never echoes nor records
};

// A line of input being collected.
struct LINE_T {
    char text[LINE_CAPACITY + 1];
    size_t length;
    bool ended; // the next byte starts a new line
};

// line_add      - adds byte c of the input; true when it ended a line, an
//                 empty one too, which is then in line without its line end
//                 (LF, or CR LF) until the next call; the next byte starts a
//                 new line
// line_take     - adds the bytes of data up to and with the first LF, all of
//                 them when there is none, as line_add would one by one; how
//                 many it took. ended tells whether they ended a line, as
//                 line_add's result would
// line_end      - ends the line in progress at the end of the input; true
//                 when there was one: bytes after the last line end
bool line_add(LINE_T *line, int c);
size_t line_take(LINE_T *line, const char *data, size_t size, bool *ended);
bool line_end(LINE_T *line);
