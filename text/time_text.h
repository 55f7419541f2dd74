// Time values as text: "%Y-%m-%d %H:%M:%S" in local time, 19 characters.
//
// Every timestamp of the program is made by time2str into a TIME_TEXT_SIZE
// buffer. Writers that stamp many lines keep a TIME_STAMP_T, which formats
// again only when the second changes.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum { TIME_TEXT_SIZE = 32, TIME_TEXT_LENGTH = 19 };

struct TIME_STAMP_T {
    bool valid;
    int64_t time;
    char text[TIME_TEXT_SIZE];
};

// time2str   - writes time into buffer, at most size - 1 characters, always
//              terminated (empty for a time the system cannot convert)
// time_stamp - the text of time, from the stamp's cache when it is current
char *time2str(char *buffer, size_t size, int64_t time);
const char *time_stamp(TIME_STAMP_T *stamp, int64_t time);
