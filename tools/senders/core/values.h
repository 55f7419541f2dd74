// The values of a sender and of the totals as the table, CSV and JSON forms
// show them, by name. The names are those of the JSON form, which scripts
// rely on; the table and CSV forms head their columns with them. New values
// go last, so that a script that counts the columns still finds the others.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/senders/core/fleet.h"

enum {
    CELL_SIZE = 64, // every value fits, with its terminating zero: the owner's name too
    SENDER_VALUE_COUNT = 30,
    TOTAL_VALUE_COUNT = 7,
};

struct SENDER_VALUE_T {
    const char *name;
    bool number; // a number or true/false, rather than a text that JSON quotes
    // Writes the value into cell; false when it is not known yet (null).
    bool (*render)(const SUMMARY_T *summary, char *cell, size_t size);
};

struct TOTAL_VALUE_T {
    const char *name;
    int64_t (*value)(const FLEET_T *fleet);
};

extern const SENDER_VALUE_T SENDER_VALUES[SENDER_VALUE_COUNT];
extern const TOTAL_VALUE_T TOTAL_VALUES[TOTAL_VALUE_COUNT];

// packet_value - the value of the placeholder name (RID, DI, AD1, ...) of a
//                sender's last packet into cell, as the monitor shows it
void packet_value(const SUMMARY_T *summary, const char *name, char *cell, size_t size);
