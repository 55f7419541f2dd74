// The lines of the input into the fleet, each recognised by its form:
// - the monitor's echo of a valid packet, read as quellbeam-decode reads it;
// - a JSON record of quellbeam-decode, as from receivers that publish to one
//   MQTT broker;
// - the monitor's reports of a faulty line, "[ERROR] invalid check-sum = XX"
//   and "[ERROR] invalid packet length = N", which are counted;
// - any other line of the monitor with its stamp, of which only the time
//   counts.
// Everything else is only a line: a line costs nothing beyond itself.
#pragma once

#include <stdint.h>

#include "tools/capture/line.h"
#include "tools/capture/stamp.h"
#include "tools/senders/fleet.h"

struct FLEET_INPUT_T {
    FLEET_T *fleet;
    int64_t latest; // the latest time that the input showed; 0 before any
    ZONE_T zone;    // the local zone's offsets, for the monitor's stamps
    // Of the line just taken: its time, 0 for a line without one, and its
    // packet where take_line returned a sender.
    int64_t time;
    QUELLBEAM_T packet;
};

// take_line - counts the line and takes what it holds into the fleet; the
//             sender of a packet that was kept, or NULL
SENDER_T *take_line(FLEET_INPUT_T *input, const LINE_T *line);
