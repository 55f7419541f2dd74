// The state file's lines (state_file.h) as tables of their fields, one for
// its writer (state_write.cpp) and its reader (state_read.cpp and
// state_line.h): each field's name in the file, its kind, its place in the
// record that its line fills, and the range that a value read must lie in.
// A line's fields are written in the order of its table. The first of them
// (required) every line must have; those after them came later, and a
// file of an earlier run lacks them. Last come the fields that only files
// of earlier runs have (LEGACY_NUMBER): read, so that those files still
// load, and neither kept nor written.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/senders/core/fleet.h"

// A line of the file holds one sender, of under 4 kB (every number written
// at its longest, every character of its times escaped), its history, of
// STATE_COLUMN_SIZE a column at most, and its trend, of STATE_BUCKET_SIZE a
// bucket at most.
enum {
    STATE_COLUMN_SIZE = 96,  // [start, packets, 4 PWR, 4 dBm] at their longest
    STATE_BUCKET_SIZE = 128, // [start, packets, 5 sums] at their longest: 120
    STATE_LINE_SIZE =
        8192 + HISTORY_COLUMNS * STATE_COLUMN_SIZE + TREND_BUCKETS * STATE_BUCKET_SIZE,
};

// A sender, its marks and its history, as one line has them.
struct KEPT_T {
    SENDER_T sender;
    ALERT_MARK_T mark;
    HISTORY_T history;
};

enum FIELD_KIND {
    INTEGER_FIELD, // int64_t
    COUNT_FIELD,   // int
    U16_FIELD,     // uint16_t
    U32_FIELD,     // uint32_t
    RID_FIELD,     // uint32_t, as the 8 hex digits that the forms show
    BOOL_FIELD,
    TEXT_FIELD,   // char[ISO_TIME_SIZE]
    PACKET_FIELD, // QUELLBEAM_T, as the 48 hex digits of its line
    U32_ARRAY,    // uint32_t[count]
    GAP_ARRAY,    // int64_t[count]
    RECENT_ARRAY, // RECENT_T[count], each [time, TMS, LQI]
    // HISTORY_T: its columns that are not empty, each of HISTORY_PARTS; up
    // to count of them, each in the ring's place of its start
    HISTORY_ARRAY,
    // TREND_T: its buckets that are not empty, each [start, packets, 5
    // sums]; up to count of them, each in the ring's place of its start
    TREND_ARRAY,
    // A number of a file of an earlier run, integer or not: read, not kept,
    // not written
    LEGACY_NUMBER,
};

struct FIELD_T {
    const char *name;
    FIELD_KIND kind;
    size_t place; // in its line's record: KEPT_T or TOTALS_T
    // Of a number, and of the time of each packet of RECENT_ARRAY and the
    // start of each column of HISTORY_ARRAY and bucket of TREND_ARRAY.
    int64_t low, high;
    int count; // of an array
};

// A line's fields.
struct LINE_FIELDS_T {
    const FIELD_T *fields;
    size_t count;
    size_t required; // the first of them, which every line has
};

// SENDER_LINE - a sender's line, into a KEPT_T; those missing from a file
//               of an earlier run are false, 0 or empty
// TOTALS_LINE - the last line, the totals, into a TOTALS_T; its first
//               field named as no sender's is
extern const LINE_FIELDS_T SENDER_LINE, TOTALS_LINE;
