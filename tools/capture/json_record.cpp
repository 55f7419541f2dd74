#include "tools/capture/json_record.h"

#include <stdint.h>
#include <string.h>

#include "tools/capture/line.h"

#if QUELLBEAM_RAPIDJSON
#include <stddef.h>

#include <iterator>
#include <new>

#include <rapidjson/reader.h>
#endif

// JSON's blanks; LF never reaches a line.
static bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool begins_as_object(const char *text, size_t length) {
    size_t at = 0;
    while (at < length && is_blank(text[at]))
        at++;
    return at < length && text[at] == '{';
}

#if QUELLBEAM_RAPIDJSON

// A value of the record's own, as the library gives it: a string, a whole
// number, or anything else, which no field can have.
enum VALUE_KIND { STRING_VALUE, NUMBER_VALUE, OTHER_VALUE };

struct VALUE_T {
    VALUE_KIND kind;
    const char *text; // a string's, of length characters, escapes undone
    size_t length;
    int64_t number;
};

static bool to_hex(const VALUE_T *value, size_t digits, uint32_t *result) {
    if (value->kind != STRING_VALUE || value->length != digits) return false;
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

static bool to_number(const VALUE_T *value, int64_t high, uint32_t *result) {
    if (value->kind != NUMBER_VALUE || value->number < 0 || value->number > high) return false;
    *result = (uint32_t)value->number;
    return true;
}

enum FIELD_KIND {
    TIME_FIELD,
    BYTE_FIELD,
    RID_FIELD,
    TMS_FIELD,
    LQI_FIELD,
    PWR_FIELD,
    READING_FIELD
};

// The values of a record, in the order that format_record writes them;
// index picks the byte or the reading.
static const struct {
    const char *name;
    size_t length;
    FIELD_KIND kind;
    int index;
} FIELDS[] = {
    {"TIM", 3, TIME_FIELD, 0},    {"LID", 3, BYTE_FIELD, 0},    {"CMD", 3, BYTE_FIELD, 1},
    {"IDE", 3, BYTE_FIELD, 2},    {"PVE", 3, BYTE_FIELD, 3},    {"LQI", 3, LQI_FIELD, 0},
    {"RID", 3, RID_FIELD, 0},     {"RNM", 3, BYTE_FIELD, 4},    {"TMS", 3, TMS_FIELD, 0},
    {"CNT", 3, BYTE_FIELD, 5},    {"PWR", 3, PWR_FIELD, 0},     {"DI", 2, BYTE_FIELD, 6},
    {"DIM", 3, BYTE_FIELD, 7},    {"AD1", 3, READING_FIELD, 0}, {"AD2", 3, READING_FIELD, 1},
    {"AD3", 3, READING_FIELD, 2}, {"AD4", 3, READING_FIELD, 3},
};

static const uint32_t ALL_FIELDS = (1u << std::size(FIELDS)) - 1;

// The places of the bytes in a packet, by the index of their field.
static const size_t BYTE_PLACES[] = {
    offsetof(QUELLBEAM_T, LID), offsetof(QUELLBEAM_T, CMD), offsetof(QUELLBEAM_T, IDE),
    offsetof(QUELLBEAM_T, PVE), offsetof(QUELLBEAM_T, RNM), offsetof(QUELLBEAM_T, CNT),
    offsetof(QUELLBEAM_T, DI),  offsetof(QUELLBEAM_T, DIM),
};

// The places of the readings' upper bytes.
static const size_t READING_PLACES[] = {
    offsetof(QUELLBEAM_T, AD1),
    offsetof(QUELLBEAM_T, AD2),
    offsetof(QUELLBEAM_T, AD3),
    offsetof(QUELLBEAM_T, AD4),
};

// A reading shows its 10 bits times 4: the upper 8 go to the reading's own
// byte, the lower 2 to AD_LOW, two bits per reading.
static bool set_reading(QUELLBEAM_T *packet, int index, const VALUE_T *value) {
    uint32_t shown;
    if (!to_number(value, 1023 * 4, &shown) || shown % 4 != 0) return false;
    uint32_t reading = shown / 4;
    ((uint8_t *)packet)[READING_PLACES[index]] = (uint8_t)(reading >> 2);
    int shift = index * 2;
    packet->AD_LOW = (uint8_t)((packet->AD_LOW & ~(3u << shift)) | (reading & 3) << shift);
    return true;
}

// The time as it was written, which must be one that iso_seconds reads.
static bool set_time(ECHO_T *echo, const VALUE_T *value) {
    if (value->kind != STRING_VALUE || value->length >= sizeof echo->time ||
        memchr(value->text, '\0', value->length))
        return false;
    memcpy(echo->time, value->text, value->length);
    echo->time[value->length] = '\0';
    int64_t seconds;
    return iso_seconds(echo->time, &seconds);
}

// false for a value that the field cannot have.
static bool set_field(ECHO_T *echo, int field, const VALUE_T *value) {
    QUELLBEAM_T *packet = &echo->packet;
    uint32_t number = 0;
    switch (FIELDS[field].kind) {
    case TIME_FIELD:
        return set_time(echo, value);
    case BYTE_FIELD:
        if (!to_hex(value, 2, &number)) return false;
        ((uint8_t *)packet)[BYTE_PLACES[FIELDS[field].index]] = (uint8_t)number;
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

enum { NO_FIELD = -1 };

// Names of three characters at most, compared in place.
static bool is_named(int field, const char *name, size_t length) {
    if (FIELDS[field].length != length) return false;
    for (size_t i = 0; i < length; i++)
        if (name[i] != FIELDS[field].name[i]) return false;
    return true;
}

// The field after the one found last is tried first: records come in the
// order of FIELDS.
static int find_field(const char *name, size_t length, int next) {
    if (next < (int)std::size(FIELDS) && is_named(next, name, length)) return next;
    for (size_t i = 0; i < std::size(FIELDS); i++)
        if (is_named((int)i, name, length)) return (int)i;
    return NO_FIELD;
}

// A record as the library's events build it. depth is that of the next
// value: 1 for the record's own, more within a value that is passed over.
struct RECORD_T {
    ECHO_T *echo;
    int depth;
    int field; // of the record's next value, or NO_FIELD
    int next;  // the field that likely comes next
    uint32_t seen;
};

// A value of the record's own into its field: false when the record is
// refused. A field named twice is refused, since its packet is in doubt.
static bool take_value(RECORD_T *record, const VALUE_T *value) {
    if (record->depth != 1 || record->field == NO_FIELD) return true;
    uint32_t bit = 1u << record->field;
    if (record->seen & bit || !set_field(record->echo, record->field, value)) return false;
    record->seen |= bit;
    record->next = record->field + 1;
    return true;
}

static bool take_name(RECORD_T *record, const char *name, size_t length) {
    if (record->depth == 1) record->field = find_field(name, length, record->next);
    return true;
}

// An object or an array opens: the record itself, or a value that only a
// name that is no field may have.
static bool open_value(RECORD_T *record, bool object) {
    if (record->depth == 0) {
        if (!object) return false;
        memset(&record->echo->packet, 0, sizeof record->echo->packet);
    } else {
        VALUE_T other = {OTHER_VALUE, NULL, 0, 0};
        if (!take_value(record, &other)) return false;
    }
    record->depth++;
    return true;
}

static bool close_value(RECORD_T *record) {
    record->depth--;
    return true;
}

static bool take_number(RECORD_T *record, int64_t number) {
    VALUE_T value = {NUMBER_VALUE, NULL, 0, number};
    return take_value(record, &value);
}

// A fraction or an exponent that makes a whole number is that number.
static bool take_double(RECORD_T *record, double number) {
    if (number > -9e18 && number < 9e18 && number == (double)(int64_t)number)
        return take_number(record, (int64_t)number);
    VALUE_T other = {OTHER_VALUE, NULL, 0, 0};
    return take_value(record, &other);
}

static bool take_other(RECORD_T *record) {
    VALUE_T other = {OTHER_VALUE, NULL, 0, 0};
    return take_value(record, &other);
}

static bool take_string(RECORD_T *record, const char *text, size_t length) {
    VALUE_T value = {STRING_VALUE, text, length, 0};
    return take_value(record, &value);
}

// The library's events, as its reader calls them, into the record.
struct RECORD_EVENTS_T {
    typedef char Ch;
    RECORD_T *record;

    bool Null() {
        return take_other(record);
    }
    bool Bool(bool) {
        return take_other(record);
    }
    bool Int(int number) {
        return take_number(record, number);
    }
    bool Uint(unsigned number) {
        return take_number(record, number);
    }
    bool Int64(int64_t number) {
        return take_number(record, number);
    }
    bool Uint64(uint64_t number) {
        return number <= INT64_MAX ? take_number(record, (int64_t)number) : take_other(record);
    }
    bool Double(double number) {
        return take_double(record, number);
    }
    bool RawNumber(const char *, rapidjson::SizeType, bool) {
        return take_other(record); // numbers are not read as text
    }
    bool String(const char *text, rapidjson::SizeType length, bool) {
        return take_string(record, text, length);
    }
    bool StartObject() {
        return open_value(record, true);
    }
    bool Key(const char *name, rapidjson::SizeType length, bool) {
        return take_name(record, name, length);
    }
    bool EndObject(rapidjson::SizeType) {
        return close_value(record);
    }
    bool StartArray() {
        return open_value(record, false);
    }
    bool EndArray(rapidjson::SizeType) {
        return close_value(record);
    }
};

// The line is parsed in place, in a copy of its own, by the recursive parser:
// that way the library keeps no string and no stack of its own, and
// allocates nothing. The recursion is at most LINE_CAPACITY / 2 deep in a
// line that is kept, well within any stack; the iterative parser, which
// would keep a stack, was a seventh slower. The reader does not check that
// the bytes of strings are UTF-8: the strings of fields are hex digits or a
// time, which it checks, and those of other names are passed over whatever
// they hold; checking them would cost a third of the reading.
enum { PARSE_FLAGS = rapidjson::kParseInsituFlag };

typedef rapidjson::Reader READER_T;

static char copy[LINE_CAPACITY + 1];

// The reader is made once, in place, and never destroyed: its destructor
// would bring the C++ library's operator delete along, and with it the C++
// library, for the sake of a stack that it never has.
alignas(READER_T) static unsigned char reader_space[sizeof(READER_T)];
static READER_T *const reader = new (reader_space) READER_T();

JSON_LINE read_json_record(const char *text, size_t length, ECHO_T *echo) {
    if (!begins_as_object(text, length)) return JSON_NONE;
    if (length > LINE_CAPACITY) return JSON_REFUSED;
    memcpy(copy, text, length);
    copy[length] = '\0';
    RECORD_T record = {echo, 0, NO_FIELD, 0, 0};
    RECORD_EVENTS_T events = {&record};
    rapidjson::InsituStringStream stream(copy);
    bool parsed = !reader->Parse<PARSE_FLAGS>(stream, events).IsError();
    // A zero byte ends the library's reading: the rest of the line counts too.
    bool whole = parsed && stream.Tell() == length;
    return whole && record.seen == ALL_FIELDS ? JSON_RECORD : JSON_REFUSED;
}

bool json_records_read(void) {
    return true;
}

#else

JSON_LINE read_json_record(const char *text, size_t length, ECHO_T *) {
    return begins_as_object(text, length) ? JSON_REFUSED : JSON_NONE;
}

bool json_records_read(void) {
    return false;
}

#endif
