// Whole decimal numbers as the command lines of the programs beside the
// monitor take them.
#pragma once

#include <stdint.h>

// to_number - the value of text into *value; false, with *value as it was,
//             for a text that is not a whole decimal number from low to high
bool to_number(const char *text, int64_t low, int64_t high, int64_t *value);
