#include "tools/capture/line.h"

#include <string.h>

bool line_add(LINE_T *line, int c) {
    if (line->ended) {
        line->length = 0;
        line->ended = false;
    }
    if (c == '\n') return line_end(line);
    if (line->length < LINE_CAPACITY) line->text[line->length] = (char)c;
    if (line->length <= LINE_CAPACITY) line->length++;
    return false;
}

bool line_take(LINE_T *line, const char *bytes, size_t size, size_t *taken) {
    if (line->ended) {
        line->length = 0;
        line->ended = false;
    }
    const char *end = (const char *)memchr(bytes, '\n', size);
    size_t part = end ? (size_t)(end - bytes) : size;
    if (line->length < LINE_CAPACITY) {
        size_t room = LINE_CAPACITY - line->length;
        memcpy(line->text + line->length, bytes, part < room ? part : room);
    }
    size_t length = line->length + part;
    line->length = length > LINE_CAPACITY ? LINE_CAPACITY + 1 : length;
    *taken = end ? part + 1 : part;
    return end && line_end(line);
}

bool line_end(LINE_T *line) {
    if (line->ended || line->length == 0) {
        line->ended = true;
        return false;
    }
    // A console of Windows ends its lines in CR LF.
    size_t kept = line->length < LINE_CAPACITY ? line->length : (size_t)LINE_CAPACITY;
    if (line->length <= LINE_CAPACITY && kept > 0 && line->text[kept - 1] == '\r') {
        kept--;
        line->length--;
    }
    line->text[kept] = '\0';
    line->ended = true;
    return true;
}
