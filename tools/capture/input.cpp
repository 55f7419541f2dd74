#include "tools/capture/input.h"

#include <string.h>

#include "platform/streams.h"

void input_start(INPUT_T *input, int fd) {
    input->fd = fd;
    input->position = 0;
    input->length = 0;
    input->idle_told = false;
    input->ended = false;
    memset(&input->line, 0, sizeof input->line);
}

// The lines of the bytes read, then a read; before a read that may wait,
// once INPUT_IDLE.
INPUT_EVENT input_next(INPUT_T *input) {
    for (;;) {
        while (input->position < input->length) {
            bool ended = false;
            input->position += line_take(&input->line, input->buffer + input->position,
                                         input->length - input->position, &ended);
            if (ended) return INPUT_LINE;
        }
        if (input->ended) return INPUT_END;
        if (!input->idle_told && !stream_ready(input->fd)) {
            input->idle_told = true;
            return INPUT_IDLE;
        }
        input->idle_told = false;
        long got = stream_read(input->fd, input->buffer, sizeof input->buffer);
        if (got < 0) return INPUT_ERROR;
        input->position = 0;
        input->length = (size_t)got;
        if (got > 0) continue;
        input->ended = true;
        if (line_end(&input->line)) return INPUT_LINE;
    }
}
