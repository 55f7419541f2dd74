#include "tools/capture/record.h"

#include <string.h>

#include "text/fields.h"

// The fields are those of the dump, in its order. PKT is not among them: it
// counts the packets of a burst, which only the monitor knows the end of.

// A record is written piece by piece: each step puts its piece at at and
// gives the place after it, or NULL once a piece does not fit before end,
// the place of the terminating zero; every step after that gives NULL.
static char *put(char *at, const char *end, const char *text, size_t length) {
    if (!at || length > (size_t)(end - at)) return NULL;
    memcpy(at, text, length);
    return at + length;
}

// The record's length, ended by a zero; 0 and an empty text when it did not
// fit.
static int finish(char *buffer, const char *at) {
    size_t length = at ? (size_t)(at - buffer) : 0;
    buffer[length] = '\0';
    return (int)length;
}

// Value 0 of a record is the time, the fields follow. Hex values and the
// time are texts, quoted in JSON.
static const char *name_of(int value) {
    return value == 0 ? "TIM" : FIELDS[value - 1].name;
}

static bool is_text(int value) {
    return value == 0 || FIELDS[value - 1].hex_digits > 0;
}

int format_header(char *buffer, size_t size, RECORD_FORM form) {
    if (size == 0) return 0;
    char *at = buffer;
    const char *end = buffer + size - 1;
    if (form == FORM_CSV) {
        for (int value = 0; value <= FIELD_COUNT; value++) {
            if (value > 0) at = put(at, end, ",", 1);
            at = put(at, end, name_of(value), strlen(name_of(value)));
        }
        at = put(at, end, "\n", 1);
    }
    return finish(buffer, at);
}

// The texts between the values of a record, the same in every record of a
// form: in JSON the quote that ends a text value, the comma, "NAME": and the
// quote that opens the next; in CSV the comma. Gap i comes before value i,
// and the last one ends the record. Made on first use, from the names of the
// fields.
enum { GAP_SIZE = 16, GAPS = FIELD_COUNT + 2 };

struct GAP_T {
    char text[GAP_SIZE];
    size_t length;
};

// A name that does not fit is cut; the placeholders have three letters.
static void make_gaps(GAP_T *gaps, RECORD_FORM form) {
    bool json = form == FORM_JSON;
    for (int i = 0; i < GAPS; i++) {
        char *at = gaps[i].text;
        const char *end = at + GAP_SIZE - 1;
        if (json && i > 0 && is_text(i - 1)) at = put(at, end, "\"", 1);
        if (i == GAPS - 1) {
            at = put(at, end, json ? "}\n" : "\n", json ? 2 : 1);
        } else if (json) {
            at = put(at, end, i == 0 ? "{\"" : ",\"", 2);
            at = put(at, end, name_of(i), strlen(name_of(i)));
            at = put(at, end, is_text(i) ? "\":\"" : "\":", is_text(i) ? 3 : 2);
        } else if (i > 0) {
            at = put(at, end, ",", 1);
        }
        gaps[i].length = at ? (size_t)(at - gaps[i].text) : 0;
    }
}

static const GAP_T *gaps_of(RECORD_FORM form) {
    static GAP_T gaps[2][GAPS];
    static bool made[2];
    int index = form == FORM_CSV ? 1 : 0;
    if (!made[index]) make_gaps(gaps[index], form);
    made[index] = true;
    return gaps[index];
}

// Where the record has room, the whole of the gap's buffer is copied, which
// the compiler does in a move or two, and the part that counts is kept.
static char *put_gap(char *at, const char *end, const GAP_T *gap) {
    if (at && end - at >= GAP_SIZE) {
        memcpy(at, gap->text, GAP_SIZE);
        return at + gap->length;
    }
    return put(at, end, gap->text, gap->length);
}

// The value's text straight into the record. One that fills all the room
// may have been cut, and leaves none for what follows in any case.
static char *put_value(char *at, const char *end, const FIELD_T *field, const QUELLBEAM_T *packet) {
    if (!at) return NULL;
    size_t room = (size_t)(end - at) + 1;
    int length = field_text(at, room, field, packet);
    return (size_t)length + 1 < room ? at + length : NULL;
}

int format_record(char *buffer, size_t size, RECORD_FORM form, const ECHO_T *echo) {
    if (size == 0) return 0;
    const GAP_T *gaps = gaps_of(form);
    char *at = buffer;
    const char *end = buffer + size - 1;
    at = put(put_gap(at, end, &gaps[0]), end, echo->time, strlen(echo->time));
    for (int i = 0; i < FIELD_COUNT; i++)
        at = put_value(put_gap(at, end, &gaps[i + 1]), end, &FIELDS[i], &echo->packet);
    at = put_gap(at, end, &gaps[GAPS - 1]);
    return finish(buffer, at);
}
