// The report's file: markup of the program's own as it is, and every other
// text escaped, so that nothing can change the page's structure.
//
// A report replaces only a report: page_check leaves a file alone that is
// neither empty nor begins as a report does, or that it cannot read, so
// that a capture named after -html by mistake is not lost; and it takes
// only a regular file, never following a symbolic link.
//
// The old report stays whole until the new one is: the page is written
// into a new file beside it (whole_file.h), named .NAME.PID.tmp after the
// report's NAME and the process, which only page_close moves in its place,
// once all of it is on the disk. Of two runs on one report, the one that ends last
// wins. A run that is killed while it writes the page leaves its file of
// that name behind.
#pragma once

#include <stddef.h>

// The first line of every report, by which page_check knows one.
extern const char PAGE_HEAD[];

// page_check   - checks that path can take a report and that the new file
//                can be made beside it, before the captures are read; false
//                when not, which it has said on standard error
// page_open    - makes the new file for the path of page_check; false when
//                it cannot, which it has said on standard error
// page_put     - appends markup of the program's own
// page_format  - appends printf-style markup, cut at WHOLE_LINE_SIZE - 1
//                bytes (whole_file.h)
// page_text    - appends text with &, <, >, " and ' escaped
// page_close   - writes out the rest, to the disk, and puts the new report
//                in place of the old, if that is still a report; false when
//                it could not, which it has said on standard error, and the
//                old report stays as it was
// page_discard - removes the new file: the old report stays as it was
bool page_check(const char *path);
bool page_open(void);
void page_put(const char *markup);
void page_format(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void page_text(const char *text);
bool page_close(void);
void page_discard(void);
