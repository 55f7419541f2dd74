// The console log: one line on standard output per event, each stamped
// "[YYYY-MM-DD HH:MM:SS] " with a time that the caller passes in.
#pragma once

#include <stdint.h>

// debug - "[time] " then the message formatted printf-style from format;
//         messages bring their own line end
// echo  - "[time] text\n" for a framed line of length characters; the same
//         as debug(time, "%s\n", text), without parsing a format
void debug(int64_t time, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void echo(int64_t time, const char *text, int length);
