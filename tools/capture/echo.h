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

enum {
    ECHO_LENGTH = 22 + PACKET_TEXT_LENGTH, // "[time] " and the digits
    ISO_TIME_SIZE = 32,
};

struct ECHO_T {
    char time[ISO_TIME_SIZE]; // ISO 8601 with the local UTC offset
    QUELLBEAM_T packet;
};

// read_echo     - true when the line is the echo of a valid packet: fills echo
// iso_time      - the local time of a stamp "YYYY-MM-DD HH:MM:SS" as
//                 "YYYY-MM-DDTHH:MM:SS+HH:MM" in buffer; false for a stamp
//                 that is no time
// iso_seconds   - the seconds since 1970-01-01 00:00 UTC of such a time with
//                 its offset; false for a text that is none
bool read_echo(const LINE_T *line, ECHO_T *echo);
bool iso_time(char *buffer, size_t size, const char *stamp);
bool iso_seconds(const char *iso, int64_t *seconds);
