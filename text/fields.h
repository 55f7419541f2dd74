// The fields of a packet as the templates and the records show them.
//
// Each field has the name of its placeholder, a value computed from the
// packet record (the AD readings in millivolts, the link quality in dBm) and
// a form: a fixed number of upper-case hex digits, or a decimal number.
// field_text writes a value without a format parser, since a program that
// reads a capture writes seventeen of them for every record.
#pragma once

#include <stddef.h>

#include "link/packet.h"

enum { FIELD_COUNT = 17 };

struct FIELD_T {
    const char *name;
    int hex_digits; // 0: a decimal number
    long (*value)(const QUELLBEAM_T *record);
};

// FIELDS     - every field, in the order of the dump: LID CMD IDE PVE LQI DBM
//              RID RNM TMS CNT PWR DI DIM AD1 AD2 AD3 AD4
// same_name  - whether two names match as placeholder names do, ignoring case
// find_field - the field of that name, matched ignoring case; NULL for none
// field_text - the field's value for record into buffer, at most size - 1
//              characters and terminated (nothing for size 0); its length
extern const FIELD_T FIELDS[FIELD_COUNT];
bool same_name(const char *a, const char *b);
const FIELD_T *find_field(const char *name);
int field_text(char *buffer, size_t size, const FIELD_T *field, const QUELLBEAM_T *record);
