// Cutting the receiver's byte stream into lines.
//
// A line opens with ':' and ends with any byte that, read as a signed 8-bit
// number, is 31 or less (CR, LF, other control bytes, bytes from 0x80 up).
// Bytes outside a line are skipped. A text reaching LINE_SIZE characters is
// rejected at that character and the rest of it skipped up to the next ':'.
#pragma once

#include <string.h>

enum { LINE_SIZE = 256 };

struct FRAME_T {
    bool in_line;         // the ':' that opens a line has been seen
    int length;           // characters in line, 0 to LINE_SIZE - 1
    char line[LINE_SIZE]; // the text, zero-terminated once framed
};

enum FRAME_EVENT {
    FRAME_NONE,     // nothing to judge yet
    FRAME_LINE,     // a line ended: line and length hold its text
    FRAME_OVERLONG, // a text reached LINE_SIZE characters and was dropped
};

// frame_byte - takes the next byte of the stream and says what it completed.
//              Called once per byte: inline, so that it costs no call.
inline FRAME_EVENT frame_byte(FRAME_T *frame, unsigned char byte) {
    if (!frame->in_line) {
        frame->in_line = byte == ':';
        frame->length = 0;
        return FRAME_NONE;
    }
    if ((signed char)byte <= 31) {
        frame->line[frame->length] = '\0';
        frame->in_line = false;
        return FRAME_LINE;
    }
    frame->line[frame->length] = (char)byte;
    if (++frame->length < LINE_SIZE) return FRAME_NONE;
    frame->in_line = false;
    frame->length = 0;
    return FRAME_OVERLONG;
}

// frame_text - how many of the first bytes frame_byte would only keep as text
//              of the open line, completing nothing: none while no line is
//              open. frame_keep keeps them, as many calls of frame_byte would.
inline int frame_text(const FRAME_T *frame, const unsigned char *bytes, int count) {
    if (!frame->in_line) return 0;
    int room = LINE_SIZE - 1 - frame->length;
    int limit = count < room ? count : room;
    int text = 0;
    while (text < limit && (signed char)bytes[text] > 31)
        text++;
    return text;
}

inline void frame_keep(FRAME_T *frame, const unsigned char *bytes, int text) {
    memcpy(frame->line + frame->length, bytes, (size_t)text);
    frame->length += text;
}
