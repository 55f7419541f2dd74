/*
 * Sorts each line by its form, counts it in the fleet's totals and hands a decoded packet to
 * fleet_record. A line that yields no packet with a readable time falls through to the stamp
 * check, which can still supply a time and count a report. Results stay in input: time belongs to
 * the latest line, while latest carries across lines and never goes back.
 */
#include "tools/senders/input.h"

#include <string.h>

#include "tools/capture/echo.h"
#include "tools/capture/json_record.h"

// Two brackets around 19 characters make 21, so a report's text starts at index 21.
enum { STAMP_END = 21 }; // "[YYYY-MM-DD HH:MM:SS]"

static const char CHECKSUM_REPORT[] = " [ERROR] invalid check-sum = ";
static const char LENGTH_REPORT[] = " [ERROR] invalid packet length = ";

// The comparison is strict: CHECKSUM_REPORT has 29 characters, so its line needs at least 51, and
// a report with nothing after "= " is not counted.
static bool follows_stamp(const LINE_T *line, const char *text) {
    size_t length = strlen(text);
    return line->length > STAMP_END + length && memcmp(line->text + STAMP_END, text, length) == 0;
}

static void note_time(FLEET_INPUT_T *input, int64_t time) {
    if (time > input->latest) input->latest = time;
}

// A line of the monitor's own: its stamp is a time, and it may be a report.
static void take_stamped(FLEET_INPUT_T *input, const LINE_T *line) {
    if (line->length < STAMP_END || line->text[0] != '[' || line->text[STAMP_END - 1] != ']')
        return;
    char stamp[STAMP_END - 1], iso[ISO_TIME_SIZE];
    memcpy(stamp, line->text + 1, sizeof stamp - 1);
    stamp[sizeof stamp - 1] = '\0';
    int64_t time;
    if (!zone_iso_time(&input->zone, iso, sizeof iso, stamp) || !iso_seconds(iso, &time)) return;
    input->time = time;
    note_time(input, time);
    if (follows_stamp(line, CHECKSUM_REPORT)) input->fleet->totals.checksum_errors++;
    if (follows_stamp(line, LENGTH_REPORT)) input->fleet->totals.length_errors++;
}

SENDER_T *take_line(FLEET_INPUT_T *input, const LINE_T *line) {
    input->fleet->totals.lines++;
    // Cleared first, because a time other than 0 after take_stamped is what marks the line as
    // known.
    input->time = 0;
    if (line->length > LINE_CAPACITY) return NULL;
    ECHO_T echo;
    bool packet = line->length == ECHO_LENGTH ? zone_read_echo(&input->zone, line, &echo)
                  : line->text[0] == '{'      ? read_json_record(line->text, line->length, &echo)
                                              : false;
    int64_t time;
    if (!packet || !iso_seconds(echo.time, &time)) {
        take_stamped(input, line);
        if (input->time) input->fleet->totals.known_lines++;
        return NULL;
    }
    input->time = time;
    input->fleet->totals.known_lines++;
    input->packet = echo.packet;
    note_time(input, time);
    SENDER_T *sender;
    return fleet_record(input->fleet, &echo.packet, time, echo.time, &sender) == KEPT ? sender
                                                                                      : NULL;
}
