#include "tools/capture/stamp.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"

// "YYYY-MM-DD HH:MM:SS"
enum { STAMP_LENGTH = 19, DATE_LENGTH = 10 };

static const int64_t DAY_SECONDS = 86400;
// A local time is less than 25 hours from its UTC time, the largest offset
// that TZ can name; a span of one offset from 26 hours before a local day to
// 26 hours after it leaves no doubt about any time of the day.
static const int64_t REACH_SECONDS = 26 * 3600;
// How far apart the offset is looked at, at most.
static const int64_t STEP_SECONDS = 3600;

static bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// text matches pattern, where 9 stands for any decimal digit.
static bool matches(const char *text, const char *pattern) {
    for (; *pattern; text++, pattern++)
        if (*pattern == '9' ? !is_digit(*text) : *text != *pattern) return false;
    return true;
}

static int number_at(const char *text, int digits) {
    int value = 0;
    for (int i = 0; i < digits; i++)
        value = value * 10 + (text[i] - '0');
    return value;
}

int64_t days_from_civil(int64_t year, int month, int day) {
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t of_era = year - era * 400;
    int64_t of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t of_cycle = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
    return era * 146097 + of_cycle - 719468;
}

static int64_t day_of(const struct tm *t) {
    return days_from_civil(t->tm_year + 1900LL, t->tm_mon + 1, t->tm_mday);
}

// Seconds since 1970-01-01 00:00 of the date and time in t, read as UTC.
static int64_t civil_seconds(const struct tm *t) {
    return day_of(t) * DAY_SECONDS + t->tm_hour * 3600 + t->tm_min * 60 + t->tm_sec;
}

static int days_in_month(int64_t year, int month) {
    static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return DAYS[month - 1] + (month == 2 && leap);
}

// Whether the date and the time exist as written: no month 00, no day 00,
// no 31 February, no hour 24 and no second 60. The monitor's stamps come
// from a clock that counts no leap seconds, and the decoder's records from
// those stamps, so that a second 60 is as false as a 31 February; the C
// library would move either to another time. Every month has 28 days, which
// spares most stamps the month's length.
static bool time_exists(int64_t year, int month, int day, int hour, int minute, int second) {
    return month >= 1 && month <= 12 && day >= 1 &&
           (day <= 28 || day <= days_in_month(year, month)) && hour >= 0 && hour <= 23 &&
           minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// The fields of a stamp as the C library is given them; false for a stamp
// that is no time.
static bool read_stamp(const char *stamp, struct tm *local) {
    if (!matches(stamp, "9999-99-99 99:99:99")) return false;
    int year = number_at(stamp, 4), month = number_at(stamp + 5, 2);
    int day = number_at(stamp + 8, 2), hour = number_at(stamp + 11, 2);
    int minute = number_at(stamp + 14, 2), second = number_at(stamp + 17, 2);
    if (!time_exists(year, month, day, hour, minute, second)) return false;
    memset(local, 0, sizeof *local);
    local->tm_year = year - 1900;
    local->tm_mon = month - 1;
    local->tm_mday = day;
    local->tm_hour = hour;
    local->tm_min = minute;
    local->tm_sec = second;
    local->tm_isdst = -1; // the system knows whether summer time was in force
    return true;
}

// "+HH:MM"; the seconds of an old local mean time are left out.
static void write_offset(char *text, size_t size, int64_t offset) {
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    (void)snprintf(text, size, "%c%02d:%02d", sign, (int)(offset / 3600), (int)(offset / 60 % 60));
}

// The offset is local time less UTC at that moment; strftime's %z is not a
// number on every system. The time is the one that mktime settled on, which
// for a time that the zone leaves out is another than the stamp's.
static bool library_iso_time(char *buffer, size_t size, struct tm local) {
    time_t when = mktime(&local);
    if (when == (time_t)-1) return false;
    const struct tm *utc = gmtime(&when);
    if (!utc) return false;
    char offset[8];
    write_offset(offset, sizeof offset, civil_seconds(&local) - civil_seconds(utc));
    int written = snprintf(buffer, size, "%04d-%02d-%02dT%02d:%02d:%02d%s", local.tm_year + 1900,
                           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                           local.tm_sec, offset);
    return written > 0 && (size_t)written < size;
}

bool iso_time(char *buffer, size_t size, const char *stamp) {
    if (size > 0) buffer[0] = '\0';
    struct tm local;
    return read_stamp(stamp, &local) && library_iso_time(buffer, size, local);
}

// The offset of the moment when, and that moment in UTC as civil seconds
// (which differ from when in a zone that counts leap seconds).
static bool offset_at(int64_t when, int64_t *offset, int64_t *utc_second) {
    struct tm local;
    if (!clock_local(when, &local)) return false;
    time_t moment = (time_t)when;
    const struct tm *utc = gmtime(&moment);
    if (!utc) return false;
    *utc_second = civil_seconds(utc);
    *offset = civil_seconds(&local) - *utc_second;
    return true;
}

// The first moment after from, up to to, whose offset is not offset.
static bool first_change(int64_t from, int64_t to, int64_t offset, int64_t *change) {
    while (to - from > 1) {
        int64_t middle = from + (to - from) / 2;
        int64_t there, utc_second;
        if (!offset_at(middle, &there, &utc_second)) return false;
        if (there == offset)
            from = middle;
        else
            to = middle;
    }
    *change = to;
    return true;
}

static bool add_span(ZONE_T *zone, int64_t when) {
    if (zone->spans > ZONE_CHANGES) return false;
    int span = zone->spans;
    if (!offset_at(when, &zone->offsets[span], &zone->begins[span])) return false;
    write_offset(zone->offset_texts[span], sizeof zone->offset_texts[span], zone->offsets[span]);
    zone->spans++;
    return true;
}

// The spans of one offset from REACH_SECONDS before the local day to as far
// after it: the offset is looked at every STEP_SECONDS, and where it changed,
// the second of the change is sought. None when the C library cannot tell.
static void learn_day(ZONE_T *zone, int64_t day) {
    zone->learnt = true;
    zone->day = day;
    zone->spans = 0;
    int64_t when = day * DAY_SECONDS - REACH_SECONDS;
    int64_t end = (day + 1) * DAY_SECONDS + REACH_SECONDS;
    bool known = add_span(zone, when);
    while (known && when < end) {
        int64_t offset = zone->offsets[zone->spans - 1];
        int64_t next = when + STEP_SECONDS < end ? when + STEP_SECONDS : end;
        int64_t there, utc_second;
        known = offset_at(next, &there, &utc_second);
        if (known && there != offset)
            known = first_change(when, next, offset, &next) && add_span(zone, next);
        when = next;
    }
    if (!known) zone->spans = 0;
}

// The span whose offset makes a UTC time of the local time, when exactly one
// span does; none for a time that the zone has twice or not at all. The
// first span reaches back and the last forward as far as any local time of
// the day needs.
static bool one_span(const ZONE_T *zone, int64_t local_second, int *span) {
    int found = 0;
    for (int i = 0; i < zone->spans; i++) {
        int64_t utc_second = local_second - zone->offsets[i];
        bool begun = i == 0 || utc_second >= zone->begins[i];
        bool ended = i + 1 < zone->spans && utc_second >= zone->begins[i + 1];
        if (!begun || ended) continue;
        *span = i;
        found++;
    }
    return found == 1;
}

static bool known_span(ZONE_T *zone, const struct tm *local, int *span) {
    int64_t day = day_of(local);
    if (!zone->learnt || zone->day != day) learn_day(zone, day);
    return one_span(zone, civil_seconds(local), span);
}

// The stamp's own digits, since the C library leaves the fields as they are,
// with the T between date and time, and the offset.
static bool copy_iso_time(char *buffer, size_t size, const char *stamp, const char *offset) {
    char text[ISO_TIME_SIZE];
    size_t length = STAMP_LENGTH;
    memcpy(text, stamp, length);
    text[DATE_LENGTH] = 'T';
    size_t offset_length = strlen(offset);
    memcpy(text + length, offset, offset_length);
    length += offset_length;
    if (size == 0) return false;
    size_t kept = length < size ? length : size - 1;
    memcpy(buffer, text, kept);
    buffer[kept] = '\0';
    return length < size;
}

bool zone_iso_time(ZONE_T *zone, char *buffer, size_t size, const char *stamp) {
    if (size > 0) buffer[0] = '\0';
    struct tm local;
    if (!read_stamp(stamp, &local)) return false;
    int span;
    if (known_span(zone, &local, &span)) {
        zone->last = local;
        zone->last_unasked = true;
        return copy_iso_time(buffer, size, stamp, zone->offset_texts[span]);
    }
    // mktime may settle a time that the zone has twice or not at all by the
    // offset of the time it was asked for before (glibc's does). It is asked
    // for the stamp before once more, so that it settles this one as it did
    // when it was asked for every stamp.
    if (zone->last_unasked) {
        struct tm again = zone->last;
        (void)mktime(&again);
    }
    zone->last = local;
    zone->last_unasked = false;
    return library_iso_time(buffer, size, local);
}

// The value of the two digits at text, or -1.
static int two_digits(const char *text) {
    return is_digit(text[0]) && is_digit(text[1]) ? (text[0] - '0') * 10 + text[1] - '0' : -1;
}

bool iso_seconds(const char *iso, int64_t *seconds) {
    if (strlen(iso) != 25 || iso[4] != '-' || iso[7] != '-' || iso[10] != 'T' || iso[13] != ':' ||
        iso[16] != ':' || (iso[19] != '+' && iso[19] != '-') || iso[22] != ':')
        return false;
    int century = two_digits(iso), year = two_digits(iso + 2), month = two_digits(iso + 5);
    int day = two_digits(iso + 8), hour = two_digits(iso + 11), minute = two_digits(iso + 14);
    int second = two_digits(iso + 17), offset_hours = two_digits(iso + 20);
    int offset_minutes = two_digits(iso + 23);
    if (century < 0 || year < 0 ||
        !time_exists(century * 100 + year, month, day, hour, minute, second) || offset_hours < 0 ||
        offset_hours > 24 || offset_minutes < 0 || offset_minutes > 59)
        return false;
    int offset = offset_hours * 3600 + offset_minutes * 60;
    int64_t local = days_from_civil(century * 100 + year, month, day) * 86400 + hour * 3600 +
                    minute * 60 + second;
    *seconds = iso[19] == '+' ? local - offset : local + offset;
    return true;
}
