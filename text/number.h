// Whole numbers as the command lines of the programs beside the monitor take
// them.
#pragma once

#include <stdint.h>

// to_number_in - the value of text, digits of base (10 or 16, either case),
//                into *value; false, with *value as it was, for a text that
//                is not such a number from low to high
// to_number    - the same for a whole decimal number
bool to_number_in(const char *text, int base, int64_t low, int64_t high, int64_t *value);
bool to_number(const char *text, int64_t low, int64_t high, int64_t *value);
