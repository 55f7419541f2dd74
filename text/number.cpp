#include "text/number.h"

static int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Digits of the base only: a sign, blanks or a unit after the number are
// mistakes the user should hear about, not values to guess at.
bool to_number_in(const char *text, int base, int64_t low, int64_t high, int64_t *value) {
    if (*text == '\0') return false;
    int64_t number = 0;
    for (; *text; text++) {
        int digit = digit_value(*text);
        if (digit < 0 || digit >= base) return false;
        number = number * base + digit;
        if (number > high) return false;
    }
    if (number < low) return false;
    *value = number;
    return true;
}

bool to_number(const char *text, int64_t low, int64_t high, int64_t *value) {
    return to_number_in(text, 10, low, high, value);
}
