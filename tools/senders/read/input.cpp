/*
 * Sorts a line by its form and books it into the fleet, in two steps. read_line fills a
 * LINE_READ_T: it tries the echo, then the JSON record, then the bare stamp, and leaves a plain
 * line where none fits. take_read then adds the result to the totals and hands a packet to
 * fleet_record. The first step already counts times beyond the horizon in input, so a line read
 * twice would be counted twice there.
 */
#include "tools/senders/read/input.h"

#include <string.h>

#include "tools/capture/json_record.h"

enum { STAMP_END = 21 }; // "[YYYY-MM-DD HH:MM:SS]"

static const char CHECKSUM_TEXT[] = " [ERROR] invalid check-sum = ";
static const char LENGTH_TEXT[] = " [ERROR] invalid packet length = ";
static const char ERROR_TEXT[] = " [ERROR] ";

static bool follows_stamp(const LINE_T *line, const char *text) {
    size_t length = strlen(text);
    // Strictly longer, so at least one byte must follow the text: ERROR_TEXT has 9 bytes, and the
    // line needs 31 or more.
    return line->length > STAMP_END + length && memcmp(line->text + STAMP_END, text, length) == 0;
}

// Whether a time may be taken; one beyond the horizon is counted instead.
static bool believable(FLEET_INPUT_T *input, int64_t time, const char *iso) {
    if (input->horizon == 0 || time <= input->horizon) return true;
    if (input->passed_over++ == 0) {
        size_t length = strnlen(iso, sizeof input->first_passed - 1);
        memcpy(input->first_passed, iso, length);
        input->first_passed[length] = '\0';
    }
    return false;
}

// A line of the monitor's own: its stamp is a time, and it may be a report.
static void read_stamped(FLEET_INPUT_T *input, ZONE_T *zone, const LINE_T *line,
                         LINE_READ_T *read) {
    if (line->length < STAMP_END || line->text[0] != '[' || line->text[STAMP_END - 1] != ']')
        return;
    char stamp[STAMP_END - 1], iso[ISO_TIME_SIZE];
    memcpy(stamp, line->text + 1, sizeof stamp - 1);
    stamp[sizeof stamp - 1] = '\0';
    int64_t time;
    if (!zone_iso_time(zone, iso, sizeof iso, stamp) || !iso_seconds(iso, &time)) return;
    // A stamp beyond the horizon leaves the line plain, so a report behind it is not counted
    // either.
    if (!believable(input, time, iso)) return;
    read->kind = STAMPED_LINE;
    read->time = time;
    // The two longer texts begin with ERROR_TEXT, so they are compared first; the other way round,
    // their lines would become MONITOR_ERROR and miss their own counts.
    if (follows_stamp(line, CHECKSUM_TEXT))
        read->report = CHECKSUM_REPORT;
    else if (follows_stamp(line, LENGTH_TEXT))
        read->report = LENGTH_REPORT;
    else if (follows_stamp(line, ERROR_TEXT))
        read->report = MONITOR_ERROR;
}

// A line that begins as a JSON object is a record or refused.
static bool read_record(const LINE_T *line, LINE_READ_T *read) {
    JSON_LINE json = read_json_record(line->text, line->length, &read->echo);
    if (json == JSON_REFUSED) read->report = REFUSED_RECORD;
    return json == JSON_RECORD;
}

void read_line(FLEET_INPUT_T *input, ZONE_T *zone, const LINE_T *line, LINE_READ_T *read) {
    read->kind = PLAIN_LINE;
    read->time = 0;
    read->report = NO_REPORT;
    if (line->length > LINE_CAPACITY) {
        // What the line kept of its beginning tells whether it was meant as a record.
        if (begins_as_object(line->text, LINE_CAPACITY)) read->report = REFUSED_RECORD;
        return;
    }
    ECHO_T *echo = &read->echo;
    bool packet = line->length == ECHO_LENGTH && zone_read_echo(zone, line, echo);
    if (!packet) packet = read_record(line, read);
    int64_t time;
    if (!packet || !iso_seconds(echo->time, &time)) {
        read_stamped(input, zone, line, read);
        return;
    }
    if (!believable(input, time, echo->time)) return;
    read->kind = PACKET_LINE;
    read->time = time;
}

SENDER_T *take_read(FLEET_INPUT_T *input, const LINE_READ_T *read) {
    TOTALS_T *totals = &input->fleet->totals;
    totals->lines++;
    input->time = read->time;
    if (read->report == CHECKSUM_REPORT) totals->checksum_errors++;
    if (read->report == LENGTH_REPORT) totals->length_errors++;
    if (read->report == REFUSED_RECORD) totals->refused_records++;
    // A refused record is left a PLAIN_LINE: it counts in refused_records, but not here.
    if (read->kind != PLAIN_LINE) totals->known_lines++;
    if (read->kind != PACKET_LINE) return NULL;
    input->packet = read->echo.packet;
    // Ahead of the test of only, so that a packet of a sender left out still moves latest on. A
    // packet out of order does not move it back.
    if (read->time > input->latest) input->latest = read->time;
    if (input->only && !only_takes(input->only, read->echo.packet.RID)) return NULL;
    SENDER_T *sender;
    // sender has no value before this call, and is read only after KEPT.
    return fleet_record(input->fleet, &read->echo.packet, read->time, read->echo.time, &sender) ==
                   KEPT
               ? sender
               : NULL;
}

SENDER_T *take_line(FLEET_INPUT_T *input, const LINE_T *line) {
    LINE_READ_T read;
    read_line(input, &input->zone, line, &read);
    return take_read(input, &read);
}
