#include "app/console.h"

#include <stdarg.h>
#include <string.h>

#include "text/output.h"
#include "text/time_text.h"

// Lines come in bursts within the same second; the stamp is formatted once a
// second, not once a line.
static TIME_STAMP_T stamp;

static void put_stamp(int64_t time) {
    const char *text = time_stamp(&stamp, time);
    output_put("[", 1);
    output_put(text, strlen(text));
    output_put("] ", 2);
}

void debug(int64_t time, const char *format, ...) {
    put_stamp(time);
    va_list args;
    va_start(args, format);
    output_vformat(format, args);
    va_end(args);
}

void echo(int64_t time, const char *text, int length) {
    put_stamp(time);
    output_put(text, (size_t)length);
    output_put("\n", 1);
}
