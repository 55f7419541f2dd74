/*
 * Cuts a byte stream into lines one byte per call, with all state between calls held in the
 * caller's FRAME_T.
 */
#include "link/framing.h"

static bool ends_line(unsigned char byte) {
    return (signed char)byte <= 31;
}

FRAME_EVENT frame_byte(FRAME_T *frame, unsigned char byte) {
    if (!frame->in_line) {
        frame->in_line = byte == ':';
        frame->length = 0;
        return FRAME_NONE;
    }
    if (ends_line(byte)) {
        frame->line[frame->length] = '\0';
        frame->in_line = false;
        return FRAME_LINE;
    }
    frame->line[frame->length] = (char)byte;
    // A kept text has at most 255 characters, so its terminating zero still fits in line.
    if (++frame->length < LINE_SIZE) return FRAME_NONE;
    frame->in_line = false;
    frame->length = 0;
    return FRAME_OVERLONG;
}
