#include "tools/capture/say.h"

#include <stdarg.h>
#include <stdio.h>

static void (*taker)(const char *line);

void say_to(void (*take)(const char *line)) {
    taker = take;
}

// The line is written whole, its line end with it, so that lines of others
// on the same terminal do not cut into it.
static void say_line(const char *format, va_list args) {
    char line[SAY_SIZE];
    int length = vsnprintf(line, sizeof line - 1, format, args);
    if (length < 0) return;
    size_t end = (size_t)length < sizeof line - 2 ? (size_t)length : sizeof line - 2;
    if (taker) {
        line[end] = '\0';
        taker(line);
        return;
    }
    line[end] = '\n';
    line[end + 1] = '\0';
    (void)fputs(line, stderr); // nowhere else to tell that it failed
}

void say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    say_line(format, args);
    va_end(args);
}

bool say_once(bool *said, const char *format, ...) {
    if (*said) return false;
    *said = true;
    va_list args;
    va_start(args, format);
    say_line(format, args);
    va_end(args);
    return true;
}
