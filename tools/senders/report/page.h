// The report's file, written through the C library's buffer: markup of the
// program's own as it is, and every other text escaped, so that nothing can
// change the page's structure.
//
// A report replaces only a report: page_open leaves a file alone that is
// neither empty nor begins as a report does, so that a capture named after
// -html by mistake is not lost.
#pragma once

#include <stddef.h>

enum { PAGE_LINE_SIZE = 1024 };

// The first line of every report, by which page_open knows one.
extern const char PAGE_HEAD[];

// page_open   - creates the file at path, or replaces a report or an empty
//               file there; false when it cannot, which it has said on
//               standard error
// page_put    - appends markup of the program's own
// page_format - appends printf-style markup, cut at PAGE_LINE_SIZE - 1 bytes
// page_text   - appends text with &, <, >, " and ' escaped
// page_close  - writes out the rest and closes the file; false when the
//               file could not be written, which it has said on standard
//               error
bool page_open(const char *path);
void page_put(const char *markup);
void page_format(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void page_text(const char *text);
bool page_close(void);
