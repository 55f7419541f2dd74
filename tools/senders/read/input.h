// The lines of the input into the fleet, each recognised by its form:
// - the monitor's echo of a valid packet, read as quellbeam-decode reads it;
// - a JSON record of quellbeam-decode, as from receivers that publish to one
//   MQTT broker;
// - the monitor's reports of a faulty line, "[ERROR] invalid check-sum = XX"
//   and "[ERROR] invalid packet length = N", which are counted;
// - the monitor's other "[ERROR] ..." lines, of a call that failed (the
//   open or a read of its port), which the live view shows;
// - any other line of the monitor with its stamp, of which only the time
//   counts.
// Everything else is only a line: a line costs nothing beyond itself.
//
// A line is read first and taken after, so that the lines of several files
// can be put in the order of their times in between. A time later than the
// input's horizon cannot be a capture's (no capture comes from the future):
// it is passed over, its line taken as only a line, and counted. A packet of
// a sender that -only leaves out is a known line, and nothing more: it is
// in no sender and no count of packets.
#pragma once

#include <stdint.h>

#include "tools/capture/echo.h"
#include "tools/capture/line.h"
#include "tools/capture/stamp.h"
#include "tools/senders/core/fleet.h"

enum LINE_KIND { PLAIN_LINE, STAMPED_LINE, PACKET_LINE };

// A report of the monitor's, or a line that begins as a JSON object but is
// no record.
enum LINE_REPORT { NO_REPORT, CHECKSUM_REPORT, LENGTH_REPORT, REFUSED_RECORD, MONITOR_ERROR };

// What a line holds, as read_line found it.
struct LINE_READ_T {
    LINE_KIND kind;
    int64_t time; // of a stamped line or a packet; 0 for a plain line
    LINE_REPORT report;
    ECHO_T echo; // of a packet
};

struct FLEET_INPUT_T {
    FLEET_T *fleet;
    int64_t latest; // the latest packet's time; 0 before any
    ZONE_T zone;    // the local zone's offsets, for the monitor's stamps
    // Of the line just taken: its time, 0 for a line without one, and its
    // packet where take_read returned a sender.
    int64_t time;
    QUELLBEAM_T packet;
    const ONLY_T *only;               // NULL for every sender
    int64_t horizon;                  // later times are passed over; 0 for no limit
    int64_t passed_over;              // times beyond the horizon
    char first_passed[ISO_TIME_SIZE]; // the first of them as written
};

// read_line - what line holds, its stamp's time by zone (the zone of the
//             file it comes from)
// take_read - counts the line that read_line read and takes what it holds
//             into the fleet; the sender of a packet that was kept, or NULL
// take_line - both, by input's own zone
void read_line(FLEET_INPUT_T *input, ZONE_T *zone, const LINE_T *line, LINE_READ_T *read);
SENDER_T *take_read(FLEET_INPUT_T *input, const LINE_READ_T *read);
SENDER_T *take_line(FLEET_INPUT_T *input, const LINE_T *line);
