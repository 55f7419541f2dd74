// Standard output, buffered.
//
// Lines collect in one fixed buffer and leave in as few writes as possible.
// Whoever is about to wait (for the device, a command, a window) flushes, so
// no line is ever held back while the program waits. A failed write is
// remembered, not reported: the monitor carries on without its output, the
// programs beside it end with a message and status 2.
#pragma once

#include <stdarg.h>
#include <stddef.h>

enum { OUTPUT_SIZE = 65536 };

// output_put     - appends size bytes
// output_vformat - appends printf-style text, cut at OUTPUT_SIZE - 1 bytes
// output_format  - the same with the arguments given one by one
// output_option  - option number index of a usage text, "-name value ...
//                  help", the first after "  options:" and the others aligned
//                  below it; without its line end
// output_flush   - writes out all that is buffered
// output_closed  - standard output was closed when the program started:
//                  every write from now on fails (EBADF), rather than going
//                  to the null device that platform_start put in its place
// output_failure - the errno of the first write that failed, 0 while none
//                  has; EPIPE when the reader went away. The writes go on
//                  after a failure, and the caller decides what it costs
void output_put(const char *data, size_t size);
void output_vformat(const char *format, va_list args);
void output_format(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void output_option(size_t index, const char *name, const char *value, const char *help);
void output_flush(void);
void output_closed(void);
int output_failure(void);
