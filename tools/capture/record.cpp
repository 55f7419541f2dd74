#include "tools/capture/record.h"

#include <string.h>

#include "text/expand.h"
#include "text/fields.h"

// The fields are those of the dump, in its order. PKT is not among them: it
// counts the packets of a burst, which only the monitor knows the end of.

// Appends text to the record being built; false once it does not fit.
static bool append(char *buffer, size_t size, size_t *used, const char *text) {
    size_t length = strlen(text);
    if (*used + length >= size) return false;
    memcpy(buffer + *used, text, length + 1);
    *used += length;
    return true;
}

int format_header(char *buffer, size_t size, RECORD_FORM form) {
    size_t used = 0;
    if (size == 0) return 0;
    buffer[0] = '\0';
    if (form != FORM_CSV) return 0;
    bool fits = append(buffer, size, &used, "TIM");
    for (const FIELD_T &field : FIELDS)
        fits = fits && append(buffer, size, &used, ",") && append(buffer, size, &used, field.name);
    fits = fits && append(buffer, size, &used, "\n");
    return fits ? (int)used : 0;
}

// JSON: "NAME":value with hex and time texts in quotes; CSV: the value alone.
// No value holds a quote, a backslash or a comma.
static bool append_field(char *buffer, size_t size, size_t *used, RECORD_FORM form,
                         const char *name, const char *value, bool number, bool first) {
    const char *quote = number ? "" : "\"";
    if (form == FORM_CSV)
        return (first || append(buffer, size, used, ",")) && append(buffer, size, used, value);
    return append(buffer, size, used, first ? "{\"" : ",\"") && append(buffer, size, used, name) &&
           append(buffer, size, used, "\":") && append(buffer, size, used, quote) &&
           append(buffer, size, used, value) && append(buffer, size, used, quote);
}

int format_record(char *buffer, size_t size, RECORD_FORM form, const ECHO_T *echo) {
    size_t used = 0;
    if (size == 0) return 0;
    buffer[0] = '\0';
    bool fits = append_field(buffer, size, &used, form, "TIM", echo->time, false, true);
    for (const FIELD_T &field : FIELDS) {
        char value[VALUE_SIZE];
        (void)field_text(value, sizeof value, &field, &echo->packet);
        bool number = field.hex_digits == 0;
        fits = fits && append_field(buffer, size, &used, form, field.name, value, number, false);
    }
    fits = fits && append(buffer, size, &used, form == FORM_CSV ? "\n" : "}\n");
    return fits ? (int)used : 0;
}
