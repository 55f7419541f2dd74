#include "tools/capture/echo.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "text/time_text.h"

static bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

static bool is_hex(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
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

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
static int64_t days_from_civil(int64_t year, int month, int day) {
    year -= month <= 2;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t of_era = year - era * 400;
    int64_t of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t of_cycle = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
    return era * 146097 + of_cycle - 719468;
}

static int64_t civil_seconds(const struct tm *t) {
    return days_from_civil(t->tm_year + 1900LL, t->tm_mon + 1, t->tm_mday) * 86400 +
           t->tm_hour * 3600 + t->tm_min * 60 + t->tm_sec;
}

// The stamp's local time as mktime normalises it (a time in the gap of a
// change to summer time moves on by the hour) and its offset from UTC.
static bool local_time(const char *stamp, struct tm *local, int64_t *offset) {
    *local = {};
    local->tm_year = number_at(stamp, 4) - 1900;
    local->tm_mon = number_at(stamp + 5, 2) - 1;
    local->tm_mday = number_at(stamp + 8, 2);
    local->tm_hour = number_at(stamp + 11, 2);
    local->tm_min = number_at(stamp + 14, 2);
    local->tm_sec = number_at(stamp + 17, 2);
    local->tm_isdst = -1; // the system knows whether summer time was in force
    if (local->tm_mon > 11 || local->tm_mday < 1 || local->tm_mday > 31 || local->tm_hour > 23 ||
        local->tm_min > 59 || local->tm_sec > 60)
        return false;
    time_t when = mktime(local);
    if (when == (time_t)-1) return false;
    // The offset is local time less UTC at that moment; strftime's %z is not
    // a number on every system.
    const struct tm *utc = gmtime(&when);
    if (!utc) return false;
    *offset = civil_seconds(local) - civil_seconds(utc);
    return true;
}

enum { MINUTE_LENGTH = 16, ZONE_SIZE = 64 }; // "YYYY-MM-DD HH:MM"

// The last minute converted, in the zone of that moment. mktime looks the
// zone up again at every call, and with TZ unset the C library of Linux then
// reads the status of /etc/localtime: that cost more than all the rest of
// reading a line, and a capture has many lines a minute. Zones change their
// offset on a whole minute.
static struct {
    bool valid;
    bool zone_set; // TZ was set, to zone
    char zone[ZONE_SIZE];
    char minute[MINUTE_LENGTH];
    struct tm local; // its seconds aside
    int64_t offset;
} last_minute;

static bool in_last_minute(const char *stamp, const char *zone) {
    return last_minute.valid && memcmp(last_minute.minute, stamp, MINUTE_LENGTH) == 0 &&
           last_minute.zone_set == (zone != NULL) && (!zone || strcmp(last_minute.zone, zone) == 0);
}

static void keep_minute(const char *stamp, const char *zone, const struct tm *local,
                        int64_t offset) {
    last_minute.valid = !zone || strlen(zone) < ZONE_SIZE;
    if (!last_minute.valid) return;
    last_minute.zone_set = zone != NULL;
    (void)snprintf(last_minute.zone, sizeof last_minute.zone, "%s", zone ? zone : "");
    memcpy(last_minute.minute, stamp, MINUTE_LENGTH);
    last_minute.local = *local;
    last_minute.offset = offset;
}

bool iso_time(char *buffer, size_t size, const char *stamp) {
    if (size > 0) buffer[0] = '\0';
    if (!matches(stamp, "9999-99-99 99:99:99")) return false;
    struct tm local;
    int64_t offset;
    const char *zone = getenv("TZ");
    int second = number_at(stamp + 17, 2);
    if (second < 60 && in_last_minute(stamp, zone)) {
        local = last_minute.local;
        local.tm_sec = second;
        offset = last_minute.offset;
    } else {
        if (!local_time(stamp, &local, &offset)) return false;
        // A leap second moves on to the next minute.
        if (second < 60) keep_minute(stamp, zone, &local, offset);
    }
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    int written =
        snprintf(buffer, size, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.tm_year + 1900,
                 local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, sign,
                 (int)(offset / 3600), (int)(offset / 60 % 60));
    return written > 0 && (size_t)written < size;
}

bool read_echo(const LINE_T *line, ECHO_T *echo) {
    if (line->length != ECHO_LENGTH) return false;
    const char *text = line->text;
    if (text[0] != '[' || text[20] != ']' || text[21] != ' ') return false;
    const char *digits = text + 22;
    for (int i = 0; i < PACKET_TEXT_LENGTH; i++)
        if (!is_hex(digits[i])) return false;
    char stamp[TIME_TEXT_LENGTH + 1];
    memcpy(stamp, text + 1, TIME_TEXT_LENGTH);
    stamp[TIME_TEXT_LENGTH] = '\0';
    if (!iso_time(echo->time, sizeof echo->time, stamp)) return false;
    return decode(digits, &echo->packet) == 0;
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
    if (century < 0 || year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60 || offset_hours < 0 ||
        offset_hours > 24 || offset_minutes < 0 || offset_minutes > 59)
        return false;
    int offset = offset_hours * 3600 + offset_minutes * 60;
    int64_t local = days_from_civil(century * 100 + year, month, day) * 86400 + hour * 3600 +
                    minute * 60 + second;
    *seconds = iso[19] == '+' ? local - offset : local + offset;
    return true;
}
