#include "tools/record.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "text/expand.h"
#include "text/time_text.h"

// The fields of the dump, in its order, each the placeholder of that name.
// PKT is not among them: it counts the packets of a burst, which only the
// monitor knows the end of.
static const char *const FIELDS[] = {
    "LID", "CMD", "IDE", "PVE", "LQI", "DBM", "RID", "RNM", "TMS",
    "CNT", "PWR", "DI",  "DIM", "AD1", "AD2", "AD3", "AD4",
};

bool line_add(LINE_T *line, int c) {
    if (line->ended) {
        line->length = 0;
        line->ended = false;
    }
    if (c == '\n') return line_end(line);
    if (line->length < LINE_CAPACITY) line->text[line->length] = (char)c;
    if (line->length <= LINE_CAPACITY) line->length++;
    return false;
}

bool line_end(LINE_T *line) {
    if (line->ended || line->length == 0) {
        line->ended = true;
        return false;
    }
    // A console of Windows ends its lines in CR LF.
    size_t kept = line->length < LINE_CAPACITY ? line->length : (size_t)LINE_CAPACITY;
    if (line->length <= LINE_CAPACITY && kept > 0 && line->text[kept - 1] == '\r') {
        kept--;
        line->length--;
    }
    line->text[kept] = '\0';
    line->ended = true;
    return true;
}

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

bool iso_time(char *buffer, size_t size, const char *stamp) {
    if (size > 0) buffer[0] = '\0';
    if (!matches(stamp, "9999-99-99 99:99:99")) return false;
    struct tm local = {};
    local.tm_year = number_at(stamp, 4) - 1900;
    local.tm_mon = number_at(stamp + 5, 2) - 1;
    local.tm_mday = number_at(stamp + 8, 2);
    local.tm_hour = number_at(stamp + 11, 2);
    local.tm_min = number_at(stamp + 14, 2);
    local.tm_sec = number_at(stamp + 17, 2);
    local.tm_isdst = -1; // the system knows whether summer time was in force
    if (local.tm_mon > 11 || local.tm_mday < 1 || local.tm_mday > 31 || local.tm_hour > 23 ||
        local.tm_min > 59 || local.tm_sec > 60)
        return false;
    time_t when = mktime(&local);
    if (when == (time_t)-1) return false;
    // The offset is local time less UTC at that moment; strftime's %z is not
    // a number on every system.
    const struct tm *utc = gmtime(&when);
    if (!utc) return false;
    int64_t offset = civil_seconds(&local) - civil_seconds(utc);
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

// Appends text to the record being built; false once it does not fit.
static bool append(char *buffer, size_t size, size_t *used, const char *text) {
    size_t length = strlen(text);
    if (*used + length >= size) return false;
    memcpy(buffer + *used, text, length + 1);
    *used += length;
    return true;
}

int format_header(char *buffer, size_t size, RECORD_FORM form) {
    size_t used = 0;
    if (size == 0) return 0;
    buffer[0] = '\0';
    if (form != FORM_CSV) return 0;
    bool fits = append(buffer, size, &used, "TIM");
    for (const char *name : FIELDS)
        fits = fits && append(buffer, size, &used, ",") && append(buffer, size, &used, name);
    fits = fits && append(buffer, size, &used, "\n");
    return fits ? (int)used : 0;
}

// JSON: "NAME":value with hex and time texts in quotes; CSV: the value alone.
// No value holds a quote, a backslash or a comma.
static bool append_field(char *buffer, size_t size, size_t *used, RECORD_FORM form,
                         const char *name, const char *value, bool number, bool first) {
    const char *quote = number ? "" : "\"";
    if (form == FORM_CSV)
        return (first || append(buffer, size, used, ",")) && append(buffer, size, used, value);
    return append(buffer, size, used, first ? "{\"" : ",\"") && append(buffer, size, used, name) &&
           append(buffer, size, used, "\":") && append(buffer, size, used, quote) &&
           append(buffer, size, used, value) && append(buffer, size, used, quote);
}

int format_record(char *buffer, size_t size, RECORD_FORM form, const ECHO_T *echo) {
    size_t used = 0;
    if (size == 0) return 0;
    buffer[0] = '\0';
    bool fits = append_field(buffer, size, &used, form, "TIM", echo->time, false, true);
    for (const char *name : FIELDS) {
        char value[VALUE_SIZE];
        bool number = false;
        (void)placeholder(value, sizeof value, name, 0, &echo->packet, &number);
        fits = fits && append_field(buffer, size, &used, form, name, value, number, false);
    }
    fits = fits && append(buffer, size, &used, form == FORM_CSV ? "\n" : "}\n");
    return fits ? (int)used : 0;
}
