// The ticks of the report's axes.
//
// Time ticks fall on round moments of the capture's local time, at a step
// that suits the span (a second up to a century, then 200, 500, 1000 years
// and so on, for a span of any length), at most MAX_TIME_TICKS of them. Each
// has its label, a time of day, a date, a month or a year as the step asks,
// and its context, the date or the year that the label leaves out, at the
// first tick and wherever it changes. Value ticks are whole numbers at a
// step of 1, 2 or 5 times a power of ten, the lowest at or below the least
// value and the highest at or above the greatest.
//
// A capture's local time may change its offset from UTC (summer time):
// zone_ticks puts each tick at its round moment in the offset of its own
// time, and where there is more than one offset, the first tick and the
// first of each new offset carry it, "+01:00", under their label.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    MAX_TIME_TICKS = 6,
    TICK_TEXT_SIZE = 16,
    LOCAL_TEXT_SIZE = 32,
    OFFSET_TEXT_SIZE = 8,
    MAX_OFFSETS = 16,
};

struct TIME_TICK_T {
    int64_t time; // seconds since 1970 UTC
    char label[TICK_TEXT_SIZE];
    char context[TICK_TEXT_SIZE];  // empty where it is that of the tick before
    char offset[OFFSET_TEXT_SIZE]; // of zone_ticks, empty where it is not new
};

// The offsets of a local time from UTC, each from its time on: offset[0]
// from the beginning of time, and at most MAX_OFFSETS, the last kept to the
// end of time.
struct OFFSETS_T {
    int count; // 1 at least
    int64_t from[MAX_OFFSETS];
    int64_t offset[MAX_OFFSETS]; // local time less UTC in seconds
};

struct VALUE_TICKS_T {
    int64_t low, high, step; // low and high are ticks
};

// time_ticks  - the ticks from start to start + span in a local time offset
//               seconds ahead of UTC, into ticks, which has room for
//               MAX_TIME_TICKS; their count
// zone_ticks  - the same in the local time of offsets
// offset_at   - the offset of offsets at time
// offset_text - offset as "+HH:MM" or "-HH:MM"
// value_ticks - the ticks for values from least to most, six at most
// local_text  - time as "YYYY-MM-DD HH:MM:SS" in the local time offset
//               seconds ahead of UTC
// round_down  - the latest moment at or before time that is a whole number
//               of steps of seconds since 1970 in that local time
// ceil_div    - a / b rounded up, for a b above 0
int time_ticks(int64_t start, int64_t span, int64_t offset, TIME_TICK_T *ticks);
int zone_ticks(int64_t start, int64_t span, const OFFSETS_T *offsets, TIME_TICK_T *ticks);
int64_t offset_at(const OFFSETS_T *offsets, int64_t time);
void offset_text(char *buffer, size_t size, int64_t offset);
void value_ticks(int64_t least, int64_t most, VALUE_TICKS_T *ticks);
void local_text(char *buffer, size_t size, int64_t time, int64_t offset);
int64_t round_down(int64_t time, int64_t step, int64_t offset);
int64_t ceil_div(int64_t a, int64_t b);
