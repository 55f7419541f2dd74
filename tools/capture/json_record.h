// The JSON records of quellbeam-decode read back into the time and packet of
// the echo that they were made of.
//
// A record is one JSON object a line with the names and values that
// format_record writes: the time TIM in ISO 8601 with its offset, the hex
// fields as strings of exactly their digits (either case) and the numbers as
// whole numbers in their range, the readings multiples of 4. Anything else
// that JSON allows goes: the names in any order, JSON's blanks around every
// part, escapes in names and strings (read as the text that they stand for,
// so "0\u0031" is "01"), a whole number written as a fraction or with an
// exponent (3000.0, 3e3), and names that are no field with a value of any
// kind, which are passed over; DBM, which follows from LQI, is one of them.
//
// A line that begins as a JSON object (JSON's blanks, then "{") but is no
// record is refused: invalid JSON, a field missing, a value that no packet
// can have, or a field named twice, whose packet would be in doubt, and so
// also any such line longer than LINE_CAPACITY, which the line does not
// keep. The text is read by a JSON library behind this file, in a buffer of
// fixed size; a build without the library refuses every record.
#pragma once

#include <stddef.h>

#include "tools/capture/echo.h"

enum JSON_LINE {
    JSON_NONE,    // the line does not begin as a JSON object
    JSON_RECORD,  // a record, in echo
    JSON_REFUSED, // a JSON object, or text that begins as one, that is no record
};

// read_json_record  - what the text of length characters is; a record fills
//                     echo, whose packet then shows the record's values
// begins_as_object  - true when the text's first character after JSON's
//                     blanks is "{"
// json_records_read - false in a build without the library, which refuses
//                     every record
JSON_LINE read_json_record(const char *text, size_t length, ECHO_T *echo);
bool begins_as_object(const char *text, size_t length);
bool json_records_read(void);
