/*
 * Gathers output in one static buffer, where used marks the end of the pending bytes. Both ways of
 * appending flush first when new text does not fit behind them, which keeps the output in order.
 * Bytes reach the console through write_out alone.
 */
#include "text/output.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"

static char buffer[OUTPUT_SIZE];
static size_t used;
static bool closed;
static int failure;

// A write that fails costs only the output: the monitor carries on with the
// port, and the first failure is kept for the programs that report it.
static void write_out(const char *data, size_t size) {
    int error = EBADF;
    if (!closed) {
        if (console_write(data, size) == 0) return;
        // A failure of 0 means none so far, so an errno of 0 is stored as EIO.
        error = errno ? errno : EIO;
    }
    if (!failure) failure = error;
}

void output_flush(void) {
    if (used == 0) return;
    write_out(buffer, used);
    used = 0;
}

void output_closed(void) {
    closed = true;
}

int output_failure(void) {
    return failure;
}

void output_put(const char *data, size_t size) {
    if (size > sizeof buffer - used) output_flush();
    if (size > sizeof buffer) {
        write_out(data, size);
        return;
    }
    memcpy(buffer + used, data, size);
    used += size;
}

void output_vformat(const char *format, va_list args) {
    va_list again;
    va_copy(again, args);
    size_t room = sizeof buffer - used;
    int length = vsnprintf(buffer + used, room, format, args);
    // The cut first try lies beyond used, so the flush leaves it out. With 65530 bytes pending and
    // 10 to add, room is 6: the buffer is flushed and the text formatted anew from the copy, since
    // args is spent.
    if (length >= 0 && (size_t)length >= room && used > 0) {
        output_flush();
        room = sizeof buffer;
        length = vsnprintf(buffer, room, format, again);
    }
    va_end(again);
    if (length < 0) return;
    used += (size_t)length < room ? (size_t)length : room - 1;
}

void output_format(const char *format, ...) {
    va_list args;
    va_start(args, format);
    output_vformat(format, args);
    va_end(args);
}

void output_option(size_t index, const char *name, const char *value, const char *help) {
    // Name and value share 15 columns: a name of 4 characters pads the value to 11.
    output_format("%s -%s %-*s ... %s", index == 0 ? "  options:" : "          ", name,
                  15 - (int)strlen(name), value, help);
}
