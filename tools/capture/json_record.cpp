#include "tools/capture/json_record.h"

#include <stdint.h>
#include <string.h>

#include <iterator>

enum { NAME_SIZE = 8, VALUE_SIZE = 32 };

enum VALUE_KIND { STRING, NUMBER };

// A value as read: the text of a string, or a number.
struct JSON_VALUE_T {
    VALUE_KIND kind;
    char text[VALUE_SIZE];
    size_t length;
    long number;
};

static bool to_hex(const JSON_VALUE_T *value, size_t digits, uint32_t *result) {
    if (value->kind != STRING || value->length != digits) return false;
    uint32_t number = 0;
    for (size_t i = 0; i < digits; i++) {
        char c = value->text[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
        if (digit < 0) return false;
        number = number << 4 | (uint32_t)digit;
    }
    *result = number;
    return true;
}

static bool to_number(const JSON_VALUE_T *value, long high, uint32_t *result) {
    if (value->kind != NUMBER || value->number < 0 || value->number > high) return false;
    *result = (uint32_t)value->number;
    return true;
}

enum FIELD_KIND { BYTE_FIELD, RID_FIELD, TMS_FIELD, LQI_FIELD, PWR_FIELD, READING_FIELD };

// The fields that make a packet, in the order that format_record writes
// them; index picks the byte or the reading.
static const struct {
    const char *name;
    FIELD_KIND kind;
    int index;
} FIELDS[] = {
    {"LID", BYTE_FIELD, 0},    {"CMD", BYTE_FIELD, 1},    {"IDE", BYTE_FIELD, 2},
    {"PVE", BYTE_FIELD, 3},    {"LQI", LQI_FIELD, 0},     {"RID", RID_FIELD, 0},
    {"RNM", BYTE_FIELD, 4},    {"TMS", TMS_FIELD, 0},     {"CNT", BYTE_FIELD, 5},
    {"PWR", PWR_FIELD, 0},     {"DI", BYTE_FIELD, 6},     {"DIM", BYTE_FIELD, 7},
    {"AD1", READING_FIELD, 0}, {"AD2", READING_FIELD, 1}, {"AD3", READING_FIELD, 2},
    {"AD4", READING_FIELD, 3},
};

// A reading shows its 10 bits times 4: the upper 8 go to the reading's own
// byte, the lower 2 to AD_LOW, two bits per reading.
static bool set_reading(QUELLBEAM_T *packet, int index, const JSON_VALUE_T *value) {
    uint32_t shown;
    if (!to_number(value, 1023 * 4, &shown) || shown % 4 != 0) return false;
    uint32_t reading = shown / 4;
    uint8_t *upper[] = {&packet->AD1, &packet->AD2, &packet->AD3, &packet->AD4};
    *upper[index] = (uint8_t)(reading >> 2);
    int shift = index * 2;
    packet->AD_LOW = (uint8_t)((packet->AD_LOW & ~(3u << shift)) | (reading & 3) << shift);
    return true;
}

// false for a value that the field cannot have.
static bool set_field(QUELLBEAM_T *packet, int field, const JSON_VALUE_T *value) {
    uint8_t *bytes[] = {&packet->LID, &packet->CMD, &packet->IDE, &packet->PVE,
                        &packet->RNM, &packet->CNT, &packet->DI,  &packet->DIM};
    uint32_t number = 0;
    switch (FIELDS[field].kind) {
    case BYTE_FIELD:
        if (!to_hex(value, 2, &number)) return false;
        *bytes[FIELDS[field].index] = (uint8_t)number;
        return true;
    case RID_FIELD:
        if (!to_hex(value, 8, &number)) return false;
        packet->RID = number;
        return true;
    case TMS_FIELD:
        if (!to_hex(value, 4, &number)) return false;
        packet->TMS = (uint16_t)number;
        return true;
    case LQI_FIELD:
        if (!to_number(value, 255, &number)) return false;
        packet->LQI = (uint8_t)number;
        return true;
    case PWR_FIELD:
        if (!to_number(value, 65535, &number)) return false;
        packet->PWR = (uint16_t)number;
        return true;
    case READING_FIELD:
        return set_reading(packet, FIELDS[field].index, value);
    }
    return false;
}

// The field after the one found last is tried first: records come in the
// order of FIELDS.
static int find_field(const char *name, int next) {
    if (next < (int)std::size(FIELDS) && strcmp(name, FIELDS[next].name) == 0) return next;
    for (size_t i = 0; i < std::size(FIELDS); i++)
        if (strcmp(name, FIELDS[i].name) == 0) return (int)i;
    return -1;
}

// The text being read, and where.
struct CURSOR_T {
    const char *at;
    const char *end;
};

static void skip_blanks(CURSOR_T *cursor) {
    while (cursor->at < cursor->end &&
           (*cursor->at == ' ' || *cursor->at == '\t' || *cursor->at == '\r'))
        cursor->at++;
}

static bool take(CURSOR_T *cursor, char c) {
    skip_blanks(cursor);
    if (cursor->at >= cursor->end || *cursor->at != c) return false;
    cursor->at++;
    return true;
}

// A string without escapes, which no record has, of fewer than size characters.
static bool read_string(CURSOR_T *cursor, char *text, size_t size, size_t *length) {
    if (!take(cursor, '"')) return false;
    size_t used = 0;
    for (; cursor->at < cursor->end && *cursor->at != '"'; cursor->at++) {
        unsigned char c = (unsigned char)*cursor->at;
        if (c < ' ' || c == '\\' || used + 1 >= size) return false;
        text[used++] = (char)c;
    }
    if (cursor->at >= cursor->end) return false;
    cursor->at++;
    text[used] = '\0';
    *length = used;
    return true;
}

// A whole number of at most nine digits, which every field's value is.
static bool read_number(CURSOR_T *cursor, long *number) {
    skip_blanks(cursor);
    bool negative = cursor->at < cursor->end && *cursor->at == '-';
    if (negative) cursor->at++;
    long value = 0;
    int digits = 0;
    for (; cursor->at < cursor->end && *cursor->at >= '0' && *cursor->at <= '9'; cursor->at++) {
        if (++digits > 9) return false;
        value = value * 10 + (*cursor->at - '0');
    }
    *number = negative ? -value : value;
    return digits > 0;
}

static bool read_value(CURSOR_T *cursor, JSON_VALUE_T *value) {
    skip_blanks(cursor);
    value->kind = cursor->at < cursor->end && *cursor->at == '"' ? STRING : NUMBER;
    if (value->kind == STRING)
        return read_string(cursor, value->text, sizeof value->text, &value->length);
    return read_number(cursor, &value->number);
}

bool read_json_record(const char *text, size_t length, ECHO_T *echo) {
    CURSOR_T cursor = {text, text + length};
    if (!take(&cursor, '{')) return false;
    memset(&echo->packet, 0, sizeof echo->packet);
    uint32_t seen = 0;
    bool timed = false;
    int next = 0;
    do {
        char name[NAME_SIZE];
        size_t name_length;
        JSON_VALUE_T value;
        if (!read_string(&cursor, name, sizeof name, &name_length) || !take(&cursor, ':') ||
            !read_value(&cursor, &value))
            return false;
        int field = find_field(name, next);
        if (field >= 0) {
            if (!set_field(&echo->packet, field, &value)) return false;
            seen |= 1u << field;
            next = field + 1;
        } else if (strcmp(name, "TIM") == 0) {
            int64_t seconds;
            if (value.kind != STRING || !iso_seconds(value.text, &seconds)) return false;
            memcpy(echo->time, value.text, value.length + 1);
            timed = true;
        }
    } while (take(&cursor, ','));
    if (!take(&cursor, '}')) return false;
    skip_blanks(&cursor);
    return cursor.at == cursor.end && timed && seen == (1u << std::size(FIELDS)) - 1;
}
