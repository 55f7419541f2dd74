#include "text/number.h"

// Digits only: a sign, blanks or a unit after the number are mistakes the
// user should hear about, not values to guess at.
bool to_number(const char *text, int64_t low, int64_t high, int64_t *value) {
    if (*text == '\0') return false;
    int64_t number = 0;
    for (; *text; text++) {
        if (*text < '0' || *text > '9') return false;
        number = number * 10 + (*text - '0');
        if (number > high) return false;
    }
    if (number < low) return false;
    *value = number;
    return true;
}
