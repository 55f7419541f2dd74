// Packet records from the monitor's console output, for quellbeam-decode.
//
// The monitor echoes every line that the receiver sends as "[YYYY-MM-DD
// HH:MM:SS] text". An echo whose text is 48 hex digits that pass the checksum
// is a valid packet; read_echo turns it into its time and record, and
// format_record writes that as one JSON object or one CSV row, with the
// values that the monitor's templates show. Everything else the monitor
// prints (error reports, dump lines, command results) is no echo of a packet.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "link/packet.h"

enum RECORD_FORM { FORM_JSON, FORM_CSV };

enum {
    ECHO_LENGTH = 22 + PACKET_TEXT_LENGTH, // "[time] " and the digits
    LINE_CAPACITY = 80,                    // longer lines are never echoes
    ISO_TIME_SIZE = 32,
    RECORD_SIZE = 512,
};

// A line of input being collected. Lines longer than LINE_CAPACITY are
// counted but not kept.
struct LINE_T {
    char text[LINE_CAPACITY + 1];
    size_t length;
    bool ended; // the next byte starts a new line
};

struct ECHO_T {
    char time[ISO_TIME_SIZE]; // ISO 8601 with the local UTC offset
    QUELLBEAM_T packet;
};

// line_add      - adds byte c of the input; true when it ended a line, which
//                 is then in line without its line end (LF, or CR LF) until
//                 the next call; the next byte starts a new line
// line_end      - ends the line in progress at the end of the input; true
//                 when there was one
// read_echo     - true when the line is the echo of a valid packet: fills echo
// iso_time      - the local time of a stamp "YYYY-MM-DD HH:MM:SS" as
//                 "YYYY-MM-DDTHH:MM:SS+HH:MM" in buffer; false for a stamp
//                 that is no time
// format_header - the CSV header row with its line end into buffer, or an
//                 empty text for JSON; its length
// format_record - one record with its line end into buffer; its length
bool line_add(LINE_T *line, int c);
bool line_end(LINE_T *line);
bool read_echo(const LINE_T *line, ECHO_T *echo);
bool iso_time(char *buffer, size_t size, const char *stamp);
int format_header(char *buffer, size_t size, RECORD_FORM form);
int format_record(char *buffer, size_t size, RECORD_FORM form, const ECHO_T *echo);
