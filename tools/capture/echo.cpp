#include "tools/capture/echo.h"

#include <string.h>

#include "text/time_text.h"

// zone NULL: the C library converts the time.
static bool echo_of(ZONE_T *zone, const LINE_T *line, ECHO_T *echo) {
    if (line->length != ECHO_LENGTH) return false;
    const char *text = line->text;
    if (text[0] != '[' || text[20] != ']' || text[21] != ' ') return false;
    const char *digits = text + 22;
    if (!plain_hex(digits)) return false;
    char stamp[TIME_TEXT_LENGTH + 1];
    memcpy(stamp, text + 1, TIME_TEXT_LENGTH);
    stamp[TIME_TEXT_LENGTH] = '\0';
    bool timed = zone ? zone_iso_time(zone, echo->time, sizeof echo->time, stamp)
                      : iso_time(echo->time, sizeof echo->time, stamp);
    if (!timed) return false;
    return decode(digits, &echo->packet) == 0;
}

bool read_echo(const LINE_T *line, ECHO_T *echo) {
    return echo_of(NULL, line, echo);
}

bool zone_read_echo(ZONE_T *zone, const LINE_T *line, ECHO_T *echo) {
    return echo_of(zone, line, echo);
}
