// The last day of each sender, for the charts of a page that shows senders
// as they are now: HISTORY_COLUMNS columns of HISTORY_SECONDS each, kept in
// a ring, each with the first, least, greatest and last battery and link
// of the packets heard in it, as the report keeps its columns. A sender's
// history has a fixed size whatever its number of packets; the fleet keeps
// one for each of its senders (FLEET_T.history), all of them together
// HISTORY_COLUMNS * MAX_SENDERS columns (about 2.4 MB).
//
// A column lives in the ring's place of its start; a column found there
// with another start is an older day's, and is made empty for the new one.
// A packet older than the day before its sender's newest column is not kept.
#pragma once

#include <stdint.h>

#include "link/packet.h"

enum {
    HISTORY_SECONDS = 900, // a quarter of an hour
    HISTORY_COLUMNS = 96,  // a day
};

struct HISTORY_COLUMN_T {
    int64_t start; // seconds since 1970 UTC, a multiple of HISTORY_SECONDS
    uint32_t packets;
    uint16_t pwr_first, pwr_least, pwr_greatest, pwr_last; // mV
    int8_t dbm_first, dbm_least, dbm_greatest, dbm_last;
};

struct HISTORY_T {
    HISTORY_COLUMN_T columns[HISTORY_COLUMNS]; // packets 0: empty
};

// history_record  - a packet of the sender, heard at time, into its history
//                   (empty when all zero, as fleet_start leaves it)
// history_columns - the columns of history that are not empty and end after
//                   now less a day, oldest first, into columns, which has
//                   room for HISTORY_COLUMNS; their count
// history_place   - the place in the ring of the column that starts at
//                   start, a multiple of HISTORY_SECONDS
void history_record(HISTORY_T *history, int64_t time, const QUELLBEAM_T *packet);
int history_columns(const HISTORY_T *history, int64_t now, HISTORY_COLUMN_T *columns);
int history_place(int64_t start);
