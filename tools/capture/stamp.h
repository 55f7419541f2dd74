// The monitor's time stamps as ISO 8601 times with the local offset from UTC.
//
// The monitor stamps its lines with the local time, "YYYY-MM-DD HH:MM:SS", of
// the zone that TZ names. iso_time asks the C library (mktime) for every
// stamp. zone_iso_time gives the same answer for every stamp, but learns the
// zone's offsets one local day at a time into a ZONE_T and asks the C library
// only where a stamp's offset cannot be known without it: in the hour that a
// change of summer time repeats or leaves out, and on a day that the C library
// cannot convert. A capture of a year has millions of stamps on 365 days.
//
// One rule of dates holds for both stamps and ISO times: a date or time that
// does not exist as written (month 00, day 00, 31 February, 29 February of a
// year that is not a leap year, hour 24, second 60) is no time, rather than
// the time that the C library would move it to.
//
// Learning assumes that the zone changes its offset at most once an hour, as
// every zone of the time zone database does.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <time.h>

enum {
    ISO_TIME_SIZE = 32,
    ZONE_CHANGES = 4, // changes of the offset near one day that are kept
};

// What has been learnt of the zone: the offsets from a day before a local
// day to a day after it, as spans of one offset each, and the last stamp,
// for the C library's sake. Zeroed, it knows nothing; it holds for the zone
// in force when it learnt.
struct ZONE_T {
    bool learnt;                            // day holds what was learnt
    int64_t day;                            // days since 1970-01-01, local date
    int spans;                              // 0: the C library could not tell
    int64_t begins[ZONE_CHANGES + 1];       // UTC second each span begins at
    int64_t offsets[ZONE_CHANGES + 1];      // local time less UTC, in seconds
    char offset_texts[ZONE_CHANGES + 1][8]; // the offset as "+HH:MM"
    struct tm last;                         // the last stamp that was a time
    bool last_unasked;                      // converted without the C library
};

// iso_time        - the local time of a stamp "YYYY-MM-DD HH:MM:SS" as
//                   "YYYY-MM-DDTHH:MM:SS+HH:MM" in buffer, by the C library;
//                   false for a stamp that is no time
// zone_iso_time   - the same, from what zone knows, learning as needed
// days_from_civil - the days since 1970-01-01 of a date of the proleptic
//                   Gregorian calendar, its month 1 to 12
// iso_seconds     - the seconds since 1970-01-01 00:00 UTC of such an ISO
//                   time with its offset; false for a text that is none
bool iso_time(char *buffer, size_t size, const char *stamp);
bool zone_iso_time(ZONE_T *zone, char *buffer, size_t size, const char *stamp);
int64_t days_from_civil(int64_t year, int month, int day);
bool iso_seconds(const char *iso, int64_t *seconds);
