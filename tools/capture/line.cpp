#include "tools/capture/line.h"

#include <string.h>

// After a line has ended, the next byte starts a new one.
static void start_anew(LINE_T *line) {
    if (!line->ended) return;
    line->length = 0;
    line->ended = false;
}

// Ends the line at its line end; an empty line is a line too.
static void finish(LINE_T *line) {
    // A console of Windows ends its lines in CR LF.
    size_t kept = line->length < LINE_CAPACITY ? line->length : (size_t)LINE_CAPACITY;
    if (line->length <= LINE_CAPACITY && kept > 0 && line->text[kept - 1] == '\r') {
        kept--;
        line->length--;
    }
    line->text[kept] = '\0';
    line->ended = true;
}

bool line_add(LINE_T *line, int c) {
    start_anew(line);
    if (c == '\n') {
        finish(line);
        return true;
    }
    if (line->length < LINE_CAPACITY) line->text[line->length] = (char)c;
    if (line->length <= LINE_CAPACITY) line->length++;
    return false;
}

size_t line_take(LINE_T *line, const char *data, size_t size, bool *ended) {
    start_anew(line);
    const char *end = (const char *)memchr(data, '\n', size);
    size_t count = end ? (size_t)(end - data) : size;
    if (line->length < LINE_CAPACITY) {
        size_t room = LINE_CAPACITY - line->length;
        memcpy(line->text + line->length, data, count < room ? count : room);
    }
    line->length =
        line->length + count <= LINE_CAPACITY ? line->length + count : (size_t)LINE_CAPACITY + 1;
    *ended = end != NULL;
    if (!end) return count;
    finish(line);
    return count + 1;
}

bool line_end(LINE_T *line) {
    // Nothing since the last line end, or no input at all: no line.
    if (line->ended || line->length == 0) {
        line->ended = true;
        return false;
    }
    finish(line);
    return true;
}
