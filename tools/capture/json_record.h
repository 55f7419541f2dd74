// The JSON records of quellbeam-decode read back into the time and packet of
// the echo that they were made of.
//
// A record is one object a line, with the names and values that
// format_record writes: the time TIM in ISO 8601 with its offset, the hex
// fields as strings of their digits and the numbers as numbers. The names may
// come in any order, with blanks between the parts; a name that is no field is
// passed over, and DBM, which follows from LQI, is not read. A record that
// lacks a field, or has a value that no packet can have, is no record.
#pragma once

#include <stddef.h>

#include "tools/capture/echo.h"

// read_json_record - true when the text of length characters is a record:
//                    fills echo, whose packet then shows the record's values
bool read_json_record(const char *text, size_t length, ECHO_T *echo);
