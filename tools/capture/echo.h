// The echoes of valid packets among the lines of a capture.
//
// The monitor echoes every line that the receiver sends as "[YYYY-MM-DD
// HH:MM:SS] text". An echo whose text is 48 hex digits that pass the checksum
// is a valid packet; read_echo turns it into its time and packet. Everything
// else the monitor prints (error reports, dump lines, command results) is no
// echo of a packet.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "link/packet.h"
#include "tools/capture/line.h"
#include "tools/capture/stamp.h"

enum {
    ECHO_LENGTH = 22 + PACKET_TEXT_LENGTH, // "[time] " and the digits
};

struct ECHO_T {
    char time[ISO_TIME_SIZE]; // ISO 8601 with the local UTC offset
    QUELLBEAM_T packet;
};

// read_echo      - true when the line is the echo of a valid packet: fills
//                  echo, its time by iso_time
// zone_read_echo - the same, its time by zone_iso_time: for many lines
bool read_echo(const LINE_T *line, ECHO_T *echo);
bool zone_read_echo(ZONE_T *zone, const LINE_T *line, ECHO_T *echo);
