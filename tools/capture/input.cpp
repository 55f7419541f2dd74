#include "tools/capture/input.h"

#include <errno.h>
#include <string.h>

#include "platform/platform.h"
#include "platform/streams.h"
#include "tools/capture/wait.h"

static void start(INPUT_T *input, INPUT_SOURCE source, int fd, char *buffer, size_t size) {
    memset(input, 0, sizeof *input);
    input->source = source;
    input->fd = fd;
    input->buffer = buffer;
    input->size = size;
}

void input_start(INPUT_T *input, int fd, char *buffer, size_t size) {
    start(input, SOURCE_DESCRIPTOR, fd, buffer, size);
}

void input_standard(INPUT_T *input, char *buffer, size_t size) {
    start(input, SOURCE_STANDARD_INPUT, STANDARD_INPUT, buffer, size);
}

void input_pushed(INPUT_T *input, char *buffer, size_t size) {
    start(input, SOURCE_PUSHED, -1, buffer, size);
}

void input_push(INPUT_T *input, const char *message, size_t length) {
    if (length + 1 > input->size - input->length) {
        if (input->length > 0) {
            input->dropped++;
            return;
        }
        length = input->size - 1; // longer than any record: only counted as a line
    }
    memcpy(input->buffer + input->length, message, length);
    input->buffer[input->length + length] = '\n';
    input->length += length + 1;
}

// Whether a read would not wait. A look at the wait's sources (the links)
// brings what they have: the bytes of standard input, or pushed messages.
static bool at_hand(INPUT_T *input) {
    switch (input->source) {
    case SOURCE_DESCRIPTOR:
        return stream_ready(input->fd);
    case SOURCE_STANDARD_INPUT:
        return wait_for(0, true) == 1;
    case SOURCE_PUSHED:
        (void)wait_for(0, false); // what it brings is in the buffer
        break;
    }
    return input->length > 0;
}

// Waits up to timeout_ms for the source, serving the links meanwhile; false
// when nothing came in that time or a signal came. A descriptor's read
// does its own waiting.
static bool wait_for_source(INPUT_T *input, int timeout_ms) {
    if (input->source == SOURCE_DESCRIPTOR) return true;
    for (;;) {
        int ready = wait_for(timeout_ms, input->source == SOURCE_STANDARD_INPUT);
        if (input->source == SOURCE_PUSHED && input->length > 0) return true;
        if (ready == 1) return true;
        // A wait for good goes on once the links have had their turn.
        if (ready < 0 || timeout_ms >= 0 || stop_signal()) return false;
    }
}

// Fills the buffer from the source: the bytes read, 0 at the end, -1 on
// failure. Pushed messages are in it already.
static long fill(INPUT_T *input) {
    input->position = 0;
    if (input->source == SOURCE_PUSHED) return (long)input->length;
    long got = input->source == SOURCE_DESCRIPTOR
                   ? stream_read(input->fd, input->buffer, input->size)
                   : input_read(input->buffer, input->size);
    input->length = got > 0 ? (size_t)got : 0;
    return got;
}

// The lines of the bytes at hand, then a read; before a read that may wait,
// once INPUT_IDLE.
INPUT_EVENT input_next(INPUT_T *input, int timeout_ms) {
    for (;;) {
        while (input->position < input->length) {
            bool ended = false;
            input->position += line_take(&input->line, input->buffer + input->position,
                                         input->length - input->position, &ended);
            if (ended) return INPUT_LINE;
        }
        if (input->ended || stop_signal()) return INPUT_END;
        if (input->source == SOURCE_PUSHED) input->position = input->length = 0;
        if (!input->idle_told && !at_hand(input)) {
            input->idle_told = true;
            return INPUT_IDLE;
        }
        if (input->idle_told && !wait_for_source(input, timeout_ms)) return INPUT_IDLE;
        input->idle_told = false;
        long got = fill(input);
        if (got < 0 && errno == EINTR) continue; // a stop ends it above; any other signal passes
        if (got < 0) return INPUT_ERROR;
        if (got > 0) continue;
        input->ended = true;
        if (!stop_signal() && line_end(&input->line)) return INPUT_LINE;
    }
}

bool input_taken(const INPUT_T *input) {
    return input->position >= input->length;
}
