#include "tools/capture/line.h"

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
