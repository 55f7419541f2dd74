// A capture's lines as they come, from one of three sources:
// - a descriptor: a file, or a pipe named as one, read as it gives;
// - standard input, waited for together with the wait's other sources
//   (wait.h), the MQTT links, so that they are served while it is idle;
// - pushed messages: each message of a subscription, pushed by the link's
//   callback while input_next waits for the links, is one line.
//
// The bytes are read in blocks as large as the caller's buffer, and cut
// into lines as line_take cuts them. A program that writes as it reads
// learns from input_next when the input has nothing more at hand, so that it
// writes out what it holds before the read that waits for the writer, and
// otherwise in large blocks. A stop signal (Ctrl-C, SIGTERM) ends every
// source at its next read, or in one: a line that the stop cut is no line.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/capture/line.h"

enum { INPUT_SIZE = 65536 };

enum INPUT_EVENT {
    INPUT_LINE,  // a line is in line
    INPUT_IDLE,  // nothing at hand: the next call may wait for the writer
    INPUT_END,   // all read, the last line handed out; or a stop came
    INPUT_ERROR, // a read failed, errno set
};

enum INPUT_SOURCE { SOURCE_DESCRIPTOR, SOURCE_STANDARD_INPUT, SOURCE_PUSHED };

struct INPUT_T {
    INPUT_SOURCE source;
    int fd;           // of SOURCE_DESCRIPTOR
    char *buffer;     // the caller's
    size_t size;      // of buffer
    size_t position;  // next byte of buffer to take
    size_t length;    // bytes in buffer
    bool idle_told;   // INPUT_IDLE came for the read to come
    bool ended;       // the read found the end
    int64_t dropped;  // pushed messages that found the buffer full
    int64_t overlong; // pushed messages longer than the buffer, cut short
    LINE_T line;
};

// input_start    - reads the descriptor fd from here on, from a new line,
//                  in blocks of size bytes into buffer
// input_standard - reads standard input so, waiting through wait_for
// input_pushed   - reads what input_push pushes, waiting through wait_for;
//                  it has no end of its own
// input_push     - one message as one line of a pushed input; a message
//                  that does not fit in what is left of the buffer is
//                  dropped and counted, one longer than the buffer cut
//                  short (a line longer than any record, counted as such)
// input_next     - the next event of the input, INPUT_LINE with the line in
//                  input->line until the next call; a last line without
//                  its line end is a line too. Standard input and pushed
//                  messages are waited for at most timeout_ms (a negative
//                  one for good) before INPUT_IDLE comes again, and a
//                  signal (errno EINTR) brings INPUT_IDLE too, so that the
//                  caller can look at the clock, the terminal and the stop
// input_taken    - true when every byte at hand has been taken: the next
//                  input_next reads or waits
void input_start(INPUT_T *input, int fd, char *buffer, size_t size);
void input_standard(INPUT_T *input, char *buffer, size_t size);
void input_pushed(INPUT_T *input, char *buffer, size_t size);
void input_push(INPUT_T *input, const char *message, size_t length);
INPUT_EVENT input_next(INPUT_T *input, int timeout_ms);
bool input_taken(const INPUT_T *input);
