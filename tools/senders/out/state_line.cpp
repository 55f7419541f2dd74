#include "tools/senders/out/state_line.h"

#if QUELLBEAM_RAPIDJSON

#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <new>

#include <rapidjson/reader.h>

#include "link/packet.h"
#include "tools/senders/core/history.h"
#include "tools/senders/core/trend.h"

enum {
    RECENT_PARTS = 3, // a packet looked at for a duplicate: [time, TMS, LQI]
    // A column of the history: [start, packets, PWR first, least, greatest,
    // last, dBm first, least, greatest, last].
    HISTORY_PARTS = 10,
    // A bucket of the trend: [start, packets, sum_t, sum_tt, sum_p,
    // sum_tp, sum_pp].
    BUCKET_PARTS = 7,
    MOST_PARTS = HISTORY_PARTS,
    // Beyond the longest number written, and the longest double that files
    // of earlier runs hold.
    NUMBER_SIZE = 64,
};

// A line as the library's events build it. depth is that of the next
// value: 1 for the line's own fields, 2 within an array, 3 within a packet
// of "recent", a column of "history" or a bucket of "trend".
struct PARSE_T {
    const FIELD_T *fields;
    size_t count;
    unsigned char *base;
    int depth;
    int field; // of the next value, -1 before the first name
    int index; // of the next element of an array
    int part;  // of the next part of a packet, a column or a bucket
    int64_t parts[MOST_PARTS];
    uint64_t seen;
};

static bool take_integer(PARSE_T *parse, int64_t number) {
    if (parse->field < 0) return false;
    const FIELD_T *field = &parse->fields[parse->field];
    void *at = parse->base + field->place;
    if (parse->depth == 3) {
        if (parse->part == MOST_PARTS) return false;
        parse->parts[parse->part++] = number;
        return true;
    }
    if (number < field->low || number > field->high) return false;
    if (parse->depth == 2) {
        if (parse->index == field->count) return false;
        if (field->kind == U32_ARRAY)
            ((uint32_t *)at)[parse->index++] = (uint32_t)number;
        else if (field->kind == GAP_ARRAY)
            ((int64_t *)at)[parse->index++] = number;
        else
            return false;
        return true;
    }
    switch (field->kind) {
    case INTEGER_FIELD:
        *(int64_t *)at = number;
        break;
    case COUNT_FIELD:
        *(int *)at = (int)number;
        break;
    case U16_FIELD:
        *(uint16_t *)at = (uint16_t)number;
        break;
    case U32_FIELD:
        *(uint32_t *)at = (uint32_t)number;
        break;
    default:
        return false;
    }
    parse->seen |= 1ull << parse->field;
    return true;
}

// A number of an earlier run's field, whole or not: that it is a finite
// number is all that counts of it.
static bool take_legacy(PARSE_T *parse, const char *number, size_t length) {
    char *end;
    double value = strtod(number, &end);
    if (end != number + length || !isfinite(value)) return false;
    parse->seen |= 1ull << parse->field;
    return true;
}

// A number as the reader found it, which is JSON's syntax of one: of a
// field of an earlier run, any number; of any other field, a whole number.
static bool take_number(PARSE_T *parse, const char *text, size_t length) {
    char number[NUMBER_SIZE];
    if (length >= sizeof number) return false;
    memcpy(number, text, length);
    number[length] = '\0';
    char *end;
    bool legacy =
        parse->depth == 1 && parse->field >= 0 && parse->fields[parse->field].kind == LEGACY_NUMBER;
    if (legacy) return take_legacy(parse, number, length);
    if (strpbrk(number, ".eE")) return false;
    errno = 0;
    long long value = strtoll(number, &end, 10);
    return end == number + length && errno == 0 && take_integer(parse, (int64_t)value);
}

static bool take_bool(PARSE_T *parse, bool value) {
    if (parse->depth != 1 || parse->field < 0) return false;
    const FIELD_T *field = &parse->fields[parse->field];
    if (field->kind != BOOL_FIELD) return false;
    *(bool *)(parse->base + field->place) = value;
    parse->seen |= 1ull << parse->field;
    return true;
}

// A time's text as the input gave it, or a packet as its line's digits,
// which must make a valid packet, as every packet kept was.
static bool take_string(PARSE_T *parse, const char *text, size_t length) {
    if (parse->depth != 1 || parse->field < 0) return false;
    const FIELD_T *field = &parse->fields[parse->field];
    void *at = parse->base + field->place;
    if (memchr(text, '\0', length)) return false;
    if (field->kind == TEXT_FIELD) {
        if (length >= ISO_TIME_SIZE) return false;
        memcpy(at, text, length);
        ((char *)at)[length] = '\0';
    } else if (field->kind == RID_FIELD) {
        if (length != 8 || strspn(text, "0123456789ABCDEF") < 8) return false;
        *(uint32_t *)at = (uint32_t)strtoul(text, NULL, 16);
    } else if (field->kind == PACKET_FIELD) {
        if (length != PACKET_TEXT_LENGTH || !plain_hex(text) || decode(text, (QUELLBEAM_T *)at))
            return false;
    } else {
        return false;
    }
    parse->seen |= 1ull << parse->field;
    return true;
}

static bool take_key(PARSE_T *parse, const char *name, size_t length) {
    if (parse->depth != 1) return false;
    for (size_t i = 0; i < parse->count; i++) {
        if (strlen(parse->fields[i].name) != length || memcmp(parse->fields[i].name, name, length))
            continue;
        if (parse->seen & 1ull << i) return false; // named twice
        parse->field = (int)i;
        return true;
    }
    return false;
}

static bool open_object(PARSE_T *parse) {
    if (parse->depth != 0) return false;
    parse->depth = 1;
    return true;
}

static bool open_array(PARSE_T *parse) {
    if (parse->field < 0) return false;
    FIELD_KIND kind = parse->fields[parse->field].kind;
    bool nested = kind == RECENT_ARRAY || kind == HISTORY_ARRAY || kind == TREND_ARRAY;
    if (parse->depth == 1 && (kind == U32_ARRAY || kind == GAP_ARRAY || nested)) {
        parse->index = 0;
    } else if (parse->depth == 2 && nested) {
        if (parse->index == parse->fields[parse->field].count) return false;
        parse->part = 0;
    } else {
        return false;
    }
    parse->depth++;
    return true;
}

// A packet of "recent" into its place, with the ranges of its parts, its
// time in the field's.
static bool close_recent(PARSE_T *parse) {
    const int64_t *parts = parse->parts;
    const FIELD_T *field = &parse->fields[parse->field];
    if (parse->part != RECENT_PARTS || parts[0] < field->low || parts[0] > field->high ||
        parts[1] < 0 || parts[1] > UINT16_MAX || parts[2] < 0 || parts[2] > UINT8_MAX)
        return false;
    RECENT_T *recent = &((RECENT_T *)(parse->base + field->place))[parse->index++];
    recent->time = parts[0];
    recent->tms = (uint16_t)parts[1];
    recent->lqi = (uint8_t)parts[2];
    return true;
}

static bool within(int64_t low, int64_t value, int64_t high) {
    return low <= value && value <= high;
}

// The first and last of a column lie within its least and greatest, its
// start within the field's times, and its packets leave room for more.
static bool column_whole(const FIELD_T *field, const int64_t *parts) {
    return parts[0] % HISTORY_SECONDS == 0 && within(field->low, parts[0], field->high) &&
           within(1, parts[1], INT32_MAX) && within(0, parts[3], UINT16_MAX) &&
           within(parts[3], parts[2], parts[4]) && within(parts[3], parts[5], parts[4]) &&
           parts[4] <= UINT16_MAX && within(INT8_MIN, parts[7], INT8_MAX) &&
           within(parts[7], parts[6], parts[8]) && within(parts[7], parts[9], parts[8]) &&
           parts[8] <= INT8_MAX;
}

// A column of the history into the ring's place of its start, which no
// other column of the line may have.
static bool close_column(PARSE_T *parse) {
    const int64_t *parts = parse->parts;
    if (parse->part != HISTORY_PARTS || !column_whole(&parse->fields[parse->field], parts))
        return false;
    HISTORY_T *history = (HISTORY_T *)(parse->base + parse->fields[parse->field].place);
    HISTORY_COLUMN_T *column = &history->columns[history_place(parts[0])];
    if (column->packets) return false;
    *column = HISTORY_COLUMN_T{parts[0],           (uint32_t)parts[1], (uint16_t)parts[2],
                               (uint16_t)parts[3], (uint16_t)parts[4], (uint16_t)parts[5],
                               (int8_t)parts[6],   (int8_t)parts[7],   (int8_t)parts[8],
                               (int8_t)parts[9]};
    parse->index++;
    return true;
}

// Each sum of a bucket lies within what its packets can make, t within the
// bucket and p a PWR, none below 0; its start within the field's times, and
// its packets leave room for more.
static bool bucket_whole(const FIELD_T *field, const int64_t *parts) {
    int64_t n = parts[1], t = TREND_BUCKET_SECONDS - 1, p = UINT16_MAX;
    return parts[0] % TREND_BUCKET_SECONDS == 0 && within(field->low, parts[0], field->high) &&
           within(1, n, INT32_MAX) && within(0, parts[2], n * t) &&
           within(0, parts[3], n * t * t) && within(0, parts[4], n * p) &&
           within(0, parts[5], n * t * p) && within(0, parts[6], n * p * p);
}

// A bucket of the trend into the ring's place of its start, which no other
// bucket of the line may have.
static bool close_bucket(PARSE_T *parse) {
    const int64_t *parts = parse->parts;
    if (parse->part != BUCKET_PARTS || !bucket_whole(&parse->fields[parse->field], parts))
        return false;
    TREND_T *trend = (TREND_T *)(parse->base + parse->fields[parse->field].place);
    TREND_BUCKET_T *bucket = &trend->buckets[trend_place(parts[0])];
    if (bucket->packets) return false;
    *bucket = TREND_BUCKET_T{parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]};
    parse->index++;
    return true;
}

static bool close_array(PARSE_T *parse) {
    parse->depth--;
    FIELD_KIND kind = parse->fields[parse->field].kind;
    if (parse->depth == 2) {
        if (kind == HISTORY_ARRAY) return close_column(parse);
        return kind == TREND_ARRAY ? close_bucket(parse) : close_recent(parse);
    }
    // The history and the trend hold up to count; the rings, count exactly.
    bool up_to = kind == HISTORY_ARRAY || kind == TREND_ARRAY;
    if (!up_to && parse->index != parse->fields[parse->field].count) return false;
    parse->seen |= 1ull << parse->field;
    return true;
}

// The library's events, as its reader calls them, into the line's fields.
struct STATE_EVENTS_T {
    typedef char Ch;
    PARSE_T *parse;

    bool Null() {
        return false;
    }
    bool Bool(bool value) {
        return take_bool(parse, value);
    }
    bool Int(int number) {
        return take_integer(parse, number);
    }
    bool Uint(unsigned number) {
        return take_integer(parse, number);
    }
    bool Int64(int64_t number) {
        return take_integer(parse, number);
    }
    bool Uint64(uint64_t number) {
        return number <= INT64_MAX && take_integer(parse, (int64_t)number);
    }
    bool Double(double) {
        return false; // numbers come as their text
    }
    bool RawNumber(const char *text, rapidjson::SizeType length, bool) {
        return take_number(parse, text, length);
    }
    bool String(const char *text, rapidjson::SizeType length, bool) {
        return take_string(parse, text, length);
    }
    bool StartObject() {
        return open_object(parse);
    }
    bool Key(const char *name, rapidjson::SizeType length, bool) {
        return take_key(parse, name, length);
    }
    bool EndObject(rapidjson::SizeType) {
        parse->depth = 0;
        return true;
    }
    bool StartArray() {
        return open_array(parse);
    }
    bool EndArray(rapidjson::SizeType) {
        return close_array(parse);
    }
};

// The lines are parsed in place, by the recursive parser, with numbers
// handed over as their text: that way the library keeps no string and no
// stack of its own, and allocates nothing (its full-precision reading of
// doubles would gather their digits on a stack). The reader is made once,
// in place, and never destroyed, as in tools/capture/json_record.cpp.
enum { PARSE_FLAGS = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag };

typedef rapidjson::Reader READER_T;

alignas(READER_T) static unsigned char reader_space[sizeof(READER_T)];
static READER_T *const reader = new (reader_space) READER_T();

bool parse_state_line(char *line, size_t length, const LINE_FIELDS_T *fields, void *base) {
    if (length >= STATE_LINE_SIZE) return false;
    PARSE_T parse = {fields->fields, fields->count, (unsigned char *)base, 0, -1, 0, 0, {}, 0};
    STATE_EVENTS_T events = {&parse};
    rapidjson::InsituStringStream stream(line);
    bool parsed = !reader->Parse<PARSE_FLAGS>(stream, events).IsError();
    // A zero byte ends the library's reading: the rest of the line counts too.
    uint64_t needed = (1ull << fields->required) - 1;
    return parsed && stream.Tell() == length && (parse.seen & needed) == needed;
}

#endif
