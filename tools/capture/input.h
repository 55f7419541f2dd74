// A capture's lines as they come from a file or a pipe.
//
// The input is read in blocks as large as it gives, up to INPUT_SIZE, and
// cut into lines as line_take cuts them. A program that writes as it reads
// learns from input_next when the input has nothing more at hand, so that it
// writes out what it holds before the read that waits for the writer, and
// otherwise in large blocks.
#pragma once

#include <stddef.h>

#include "tools/capture/line.h"

enum { INPUT_SIZE = 65536 };

enum INPUT_EVENT {
    INPUT_LINE,  // a line is in line
    INPUT_IDLE,  // nothing at hand: the next call may wait for the writer
    INPUT_END,   // all read, the last line handed out
    INPUT_ERROR, // a read failed, errno set
};

struct INPUT_T {
    int fd;
    size_t position; // next byte of buffer to take
    size_t length;   // bytes in buffer
    bool idle_told;  // INPUT_IDLE came for the read to come
    bool ended;      // the read found the end
    LINE_T line;
    char buffer[INPUT_SIZE];
};

// input_start - reads the descriptor fd from here on, from a new line
// input_next  - the next event of the input, INPUT_LINE with the line in
//               input->line until the next call; a last line without its
//               line end is a line too
void input_start(INPUT_T *input, int fd);
INPUT_EVENT input_next(INPUT_T *input);
