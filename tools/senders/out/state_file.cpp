#include "tools/senders/out/state_file.h"

#include <errno.h>
#include <inttypes.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/files.h"

const char STATE_HEAD[] = "quellbeam-senders state 1";

#if QUELLBEAM_RAPIDJSON

#include <stddef.h>

#include <iterator>
#include <new>

#include <rapidjson/reader.h>

#include "link/packet.h"
#include "tools/senders/core/history.h"
#include "tools/senders/core/json_writer.h"
#include "tools/senders/out/whole_file.h"

// A line of the file holds one sender, of a few kB at most (every number
// written at its longest), and its history, of HISTORY_COLUMN_SIZE a column
// at most; a state file holds MAX_SENDERS of them.
enum {
    HISTORY_COLUMN_SIZE = 96, // [start, packets, 4 PWR, 4 dBm] at their longest
    LINE_SIZE = 8192 + HISTORY_COLUMNS * HISTORY_COLUMN_SIZE,
    FILE_SIZE = (MAX_SENDERS + 2) * LINE_SIZE / 2,
    RECENT_PARTS = 3, // a packet looked at for a duplicate: [time, TMS, LQI]
    // A column of the history: [start, packets, PWR first, least, greatest,
    // last, dBm first, least, greatest, last].
    HISTORY_PARTS = 10,
    MOST_PARTS = HISTORY_PARTS,
    NUMBER_SIZE = 64, // beyond the longest number written, a double's
};

// A sender, its marks and its history, as one line has them.
struct KEPT_T {
    SENDER_T sender;
    ALERT_MARK_T mark;
    HISTORY_T history;
};

enum FIELD_KIND {
    INTEGER_FIELD, // int64_t
    COUNT_FIELD,   // int
    U16_FIELD,     // uint16_t
    U32_FIELD,     // uint32_t
    RID_FIELD,     // uint32_t, as the 8 hex digits that the forms show
    DOUBLE_FIELD,
    BOOL_FIELD,
    TEXT_FIELD,   // char[ISO_TIME_SIZE]
    PACKET_FIELD, // QUELLBEAM_T, as the 48 hex digits of its line
    U32_ARRAY,    // uint32_t[count]
    GAP_ARRAY,    // int64_t[count]
    RECENT_ARRAY, // RECENT_T[count], each [time, TMS, LQI]
    // HISTORY_T: its columns that are not empty, each of HISTORY_PARTS; up
    // to count of them, each in the ring's place of its start
    HISTORY_ARRAY,
};

struct FIELD_T {
    const char *name;
    FIELD_KIND kind;
    size_t place; // in KEPT_T or TOTALS_T
    int64_t low, high;
    int count; // of an array
};

#define SENDER_AT(field) (offsetof(KEPT_T, sender) + offsetof(SENDER_T, field))
#define MARK_AT(field) (offsetof(KEPT_T, mark) + offsetof(ALERT_MARK_T, field))
#define HISTORY_AT offsetof(KEPT_T, history)

static const int64_t ANY = INT64_MAX;

// Every field of a sender's line, in the order written.
static const FIELD_T SENDER_FIELDS[] = {
    {"rid", RID_FIELD, SENDER_AT(rid), 0, 0, 0},
    {"packets", INTEGER_FIELD, SENDER_AT(packets), 1, ANY, 0},
    {"first_time", INTEGER_FIELD, SENDER_AT(first_time), -ANY, ANY, 0},
    {"last_time", INTEGER_FIELD, SENDER_AT(last_time), -ANY, ANY, 0},
    {"first", TEXT_FIELD, SENDER_AT(first), 0, 0, 0},
    {"last", TEXT_FIELD, SENDER_AT(last), 0, 0, 0},
    {"last_packet", PACKET_FIELD, SENDER_AT(last_packet), 0, 0, 0},
    {"dbm_counts", U32_ARRAY, SENDER_AT(dbm_counts), 0, UINT32_MAX, DBM_COUNT},
    {"pwr_min", U16_FIELD, SENDER_AT(pwr_min), 0, UINT16_MAX, 0},
    {"origin", INTEGER_FIELD, SENDER_AT(origin), -ANY, ANY, 0},
    {"sum_t", DOUBLE_FIELD, SENDER_AT(sum_t), 0, 0, 0},
    {"sum_tt", DOUBLE_FIELD, SENDER_AT(sum_tt), 0, 0, 0},
    {"sum_p", DOUBLE_FIELD, SENDER_AT(sum_p), 0, 0, 0},
    {"sum_tp", DOUBLE_FIELD, SENDER_AT(sum_tp), 0, 0, 0},
    {"silence_max", INTEGER_FIELD, SENDER_AT(silence_max), 0, ANY, 0},
    {"gaps", GAP_ARRAY, SENDER_AT(gaps), 0, ANY, GAP_COUNT},
    {"gap_count", COUNT_FIELD, SENDER_AT(gap_count), 0, GAP_COUNT, 0},
    {"gap_next", COUNT_FIELD, SENDER_AT(gap_next), 0, GAP_COUNT - 1, 0},
    {"recent", RECENT_ARRAY, SENDER_AT(recent), 0, 0, RECENT_COUNT},
    {"recent_count", COUNT_FIELD, SENDER_AT(recent_count), 0, RECENT_COUNT, 0},
    {"recent_next", COUNT_FIELD, SENDER_AT(recent_next), 0, RECENT_COUNT - 1, 0},
    {"said_silent", BOOL_FIELD, MARK_AT(silent), 0, 0, 0},
    {"said_low", BOOL_FIELD, MARK_AT(low), 0, 0, 0},
    {"seen_last", INTEGER_FIELD, MARK_AT(heard), -ANY, ANY, 0},
    // Optional: a file of an earlier run lacks them, and its senders are
    // judged from their last packets (fleet_restore), said not weak, with
    // no history.
    {"low", BOOL_FIELD, SENDER_AT(low), 0, 0, 0},
    {"weak", BOOL_FIELD, SENDER_AT(weak), 0, 0, 0},
    {"said_weak", BOOL_FIELD, MARK_AT(weak), 0, 0, 0},
    {"history", HISTORY_ARRAY, HISTORY_AT, 0, 0, HISTORY_COLUMNS},
};

// The fields that every line must have come first; those after them may be
// missing, their values then false, 0 or empty.
static const size_t SENDER_REQUIRED = std::size(SENDER_FIELDS) - 4;

#define TOTAL_AT(field) offsetof(TOTALS_T, field)

// The totals' line, its first field named as no sender's is.
static const FIELD_T TOTAL_FIELDS[] = {
    {"lines", INTEGER_FIELD, TOTAL_AT(lines), 0, ANY, 0},
    {"packets", INTEGER_FIELD, TOTAL_AT(packets), 0, ANY, 0},
    {"duplicates", INTEGER_FIELD, TOTAL_AT(duplicates), 0, ANY, 0},
    {"checksum_errors", INTEGER_FIELD, TOTAL_AT(checksum_errors), 0, ANY, 0},
    {"length_errors", INTEGER_FIELD, TOTAL_AT(length_errors), 0, ANY, 0},
    {"turned_away", INTEGER_FIELD, TOTAL_AT(turned_away), 0, ANY, 0},
    {"known_lines", INTEGER_FIELD, TOTAL_AT(known_lines), 0, ANY, 0},
    {"refused_records", INTEGER_FIELD, TOTAL_AT(refused_records), 0, ANY, 0},
};

static_assert(std::size(SENDER_FIELDS) <= 64 && std::size(TOTAL_FIELDS) <= 64,
              "a bit for each field");

static char file_text[FILE_SIZE + 1];

// ---- writing

// Only the columns that hold packets: a sender heard for an hour has 4 or 5.
static void write_history(WRITER_T *writer, const HISTORY_T *history) {
    writer->StartArray();
    for (const HISTORY_COLUMN_T &column : history->columns) {
        if (!column.packets) continue;
        writer->StartArray();
        writer->Int64(column.start);
        writer->Uint(column.packets);
        for (uint16_t pwr :
             {column.pwr_first, column.pwr_least, column.pwr_greatest, column.pwr_last})
            writer->Uint(pwr);
        for (int8_t dbm :
             {column.dbm_first, column.dbm_least, column.dbm_greatest, column.dbm_last})
            writer->Int(dbm);
        writer->EndArray();
    }
    writer->EndArray();
}

static void write_field(WRITER_T *writer, const FIELD_T *field, const unsigned char *base) {
    const void *at = base + field->place;
    writer->Key(field->name);
    switch (field->kind) {
    case INTEGER_FIELD:
        writer->Int64(*(const int64_t *)at);
        return;
    case COUNT_FIELD:
        writer->Int(*(const int *)at);
        return;
    case U16_FIELD:
        writer->Uint(*(const uint16_t *)at);
        return;
    case U32_FIELD:
        writer->Uint(*(const uint32_t *)at);
        return;
    case DOUBLE_FIELD:
        writer->Double(*(const double *)at);
        return;
    case BOOL_FIELD:
        writer->Bool(*(const bool *)at);
        return;
    case TEXT_FIELD:
        writer->String((const char *)at);
        return;
    case RID_FIELD: {
        char hex[16];
        (void)snprintf(hex, sizeof hex, "%08" PRIX32, *(const uint32_t *)at);
        writer->String(hex);
        return;
    }
    case PACKET_FIELD: {
        char hex[PACKET_TEXT_LENGTH + 1];
        (void)encode(hex, sizeof hex, (const QUELLBEAM_T *)at);
        writer->String(hex);
        return;
    }
    case U32_ARRAY:
        writer->StartArray();
        for (int i = 0; i < field->count; i++)
            writer->Uint(((const uint32_t *)at)[i]);
        writer->EndArray();
        return;
    case GAP_ARRAY:
        writer->StartArray();
        for (int i = 0; i < field->count; i++)
            writer->Int64(((const int64_t *)at)[i]);
        writer->EndArray();
        return;
    case RECENT_ARRAY:
        writer->StartArray();
        for (int i = 0; i < field->count; i++) {
            const RECENT_T *recent = &((const RECENT_T *)at)[i];
            writer->StartArray();
            writer->Int64(recent->time);
            writer->Uint(recent->tms);
            writer->Uint(recent->lqi);
            writer->EndArray();
        }
        writer->EndArray();
        return;
    case HISTORY_ARRAY:
        write_history(writer, (const HISTORY_T *)at);
        return;
    }
}

// One line of fields into line, its LF included; its length, 0 when it did
// not fit (a double that JSON cannot hold, which no sum of packets makes).
static size_t format_line(const FIELD_T *fields, size_t count, const unsigned char *base,
                          char *line, size_t size) {
    JSON_TEXT_T output = {line, size - 1, 0, false};
    WRITER_T *writer = json_writer(&output);
    writer->StartObject();
    for (size_t i = 0; i < count; i++)
        write_field(writer, &fields[i], base);
    bool whole = writer->EndObject() && writer->IsComplete();
    if (!whole || output.full) return 0;
    line[output.length++] = '\n';
    return output.length;
}

static WHOLE_FILE_T saving;

// A line that does not fit fails the file, as a write would.
static bool put_line(const FIELD_T *fields, size_t count, const void *base) {
    char line[LINE_SIZE];
    size_t length = format_line(fields, count, (const unsigned char *)base, line, sizeof line);
    if (!length) {
        whole_fail(&saving, EINVAL);
        return false;
    }
    whole_put(&saving, line, length);
    return true;
}

static void put_state(const FLEET_T *fleet) {
    static KEPT_T kept; // of a few kB, one at a time
    whole_put(&saving, STATE_HEAD, sizeof STATE_HEAD - 1);
    whole_put(&saving, "\n", 1);
    for (int i = 0; i < fleet->count; i++) {
        kept.sender = fleet->senders[i];
        kept.mark = fleet->marks[i];
        kept.history = fleet->history[i];
        if (!put_line(SENDER_FIELDS, std::size(SENDER_FIELDS), &kept)) return;
    }
    (void)put_line(TOTAL_FIELDS, std::size(TOTAL_FIELDS), &fleet->totals); // or it failed the file
}

bool state_save(const char *path, const FLEET_T *fleet, char *why, size_t size) {
    if (!whole_open(&saving, path, why, size)) return false;
    put_state(fleet);
    return whole_close(&saving, why, size);
}

static bool failed(const char *call, const char *path, char *why, size_t size) {
    (void)snprintf(why, size, "%s(\"%s\"): %s", call, path, strerror(errno));
    return false;
}

// ---- reading

// A line as the library's events build it. depth is that of the next
// value: 1 for the line's own fields, 2 within an array, 3 within a packet
// of "recent".
struct PARSE_T {
    const FIELD_T *fields;
    size_t count;
    unsigned char *base;
    int depth;
    int field; // of the next value, -1 before the first name
    int index; // of the next element of an array
    int part;  // of the next part of a packet of "recent" or a column of "history"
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
    case DOUBLE_FIELD:
        *(double *)at = (double)number;
        break;
    default:
        return false;
    }
    parse->seen |= 1ull << parse->field;
    return true;
}

static bool take_double(PARSE_T *parse, double number) {
    if (parse->depth != 1 || parse->field < 0) return false;
    const FIELD_T *field = &parse->fields[parse->field];
    if (field->kind != DOUBLE_FIELD) return false;
    *(double *)(parse->base + field->place) = number;
    parse->seen |= 1ull << parse->field;
    return true;
}

// A number as the reader found it, which is JSON's syntax of one: a double
// field's by strtod, which gives the double nearest to its digits, and so
// the very double that the writer's shortest exact form was made of; any
// other field's a whole number.
static bool take_number(PARSE_T *parse, const char *text, size_t length) {
    char number[NUMBER_SIZE];
    if (length >= sizeof number) return false;
    memcpy(number, text, length);
    number[length] = '\0';
    char *end;
    bool is_double =
        parse->depth == 1 && parse->field >= 0 && parse->fields[parse->field].kind == DOUBLE_FIELD;
    if (is_double) {
        double value = strtod(number, &end);
        return end == number + length && isfinite(value) && take_double(parse, value);
    }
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
    bool nested = kind == RECENT_ARRAY || kind == HISTORY_ARRAY;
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

// A packet of "recent" into its place, with the ranges of its parts.
static bool close_recent(PARSE_T *parse) {
    const int64_t *parts = parse->parts;
    if (parse->part != RECENT_PARTS || parts[1] < 0 || parts[1] > UINT16_MAX || parts[2] < 0 ||
        parts[2] > UINT8_MAX)
        return false;
    RECENT_T *recent =
        &((RECENT_T *)(parse->base + parse->fields[parse->field].place))[parse->index++];
    recent->time = parts[0];
    recent->tms = (uint16_t)parts[1];
    recent->lqi = (uint8_t)parts[2];
    return true;
}

static bool within(int64_t low, int64_t value, int64_t high) {
    return low <= value && value <= high;
}

// The first and last of a column lie within its least and greatest.
static bool column_whole(const int64_t *parts) {
    return parts[0] % HISTORY_SECONDS == 0 && parts[0] <= INT64_MAX - HISTORY_SECONDS &&
           within(1, parts[1], UINT32_MAX) && within(0, parts[3], UINT16_MAX) &&
           within(parts[3], parts[2], parts[4]) && within(parts[3], parts[5], parts[4]) &&
           parts[4] <= UINT16_MAX && within(INT8_MIN, parts[7], INT8_MAX) &&
           within(parts[7], parts[6], parts[8]) && within(parts[7], parts[9], parts[8]) &&
           parts[8] <= INT8_MAX;
}

// A column of the history into the ring's place of its start, which no
// other column of the line may have.
static bool close_column(PARSE_T *parse) {
    const int64_t *parts = parse->parts;
    if (parse->part != HISTORY_PARTS || !column_whole(parts)) return false;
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

static bool close_array(PARSE_T *parse) {
    parse->depth--;
    FIELD_KIND kind = parse->fields[parse->field].kind;
    if (parse->depth == 2) return kind == HISTORY_ARRAY ? close_column(parse) : close_recent(parse);
    if (kind != HISTORY_ARRAY && parse->index != parse->fields[parse->field].count) return false;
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

// One line of fields, ended by its zero, into base: false unless it holds
// a whole object with every field of the first required.
static bool parse_line(char *line, size_t length, const FIELD_T *fields, size_t count,
                       size_t required, void *base) {
    if (length >= LINE_SIZE) return false;
    PARSE_T parse = {fields, count, (unsigned char *)base, 0, -1, 0, 0, {}, 0};
    STATE_EVENTS_T events = {&parse};
    rapidjson::InsituStringStream stream(line);
    bool parsed = !reader->Parse<PARSE_FLAGS>(stream, events).IsError();
    // A zero byte ends the library's reading: the rest of the line counts too.
    uint64_t needed = (1ull << required) - 1;
    return parsed && stream.Tell() == length && (parse.seen & needed) == needed;
}

// What the fields' ranges do not say: that the rings' places lie within
// what they hold, the times are in their order, and the last packet is the
// sender's own.
static bool sender_whole(const SENDER_T *sender) {
    return sender->last_packet.RID == sender->rid &&
           (sender->gap_count == GAP_COUNT || sender->gap_next == sender->gap_count) &&
           (sender->recent_count == RECENT_COUNT || sender->recent_next == sender->recent_count) &&
           sender->first_time <= sender->last_time && sender->recent_count > 0;
}

static bool refuse(FLEET_T *fleet, char *why, size_t size, int line, const char *what) {
    (void)snprintf(why, size, "line %d: %s", line, what);
    LIMITS_T limits = fleet->limits;
    fleet_start(fleet, &limits);
    return false;
}

// The next line from *at, its LF made a zero; NULL at the end of the text,
// and for a last line without its LF, which a file cut short leaves.
static char *next_line(char **at, char *end, size_t *length) {
    char *line = *at;
    char *lf = (char *)memchr(line, '\n', (size_t)(end - line));
    if (!lf) return NULL;
    *lf = '\0';
    *length = (size_t)(lf - line);
    *at = lf + 1;
    return line;
}

bool state_parse(char *text, size_t length, FLEET_T *fleet, char *why, size_t size) {
    char *at = text, *end = text + length;
    size_t line_length;
    char *line = next_line(&at, end, &line_length);
    if (!line || line_length != sizeof STATE_HEAD - 1 || memcmp(line, STATE_HEAD, line_length)) {
        bool ours = length >= 18 && memcmp(text, "quellbeam-senders ", 18) == 0;
        return refuse(fleet, why, size, 1,
                      ours ? "not this program's version of the state" : "no state file's head");
    }
    for (int number = 2;; number++) {
        line = next_line(&at, end, &line_length);
        if (!line) return refuse(fleet, why, size, number, "cut short: no totals");
        // The totals' line is the last; the lines before it are senders.
        if (line_length > 9 && memcmp(line, "{\"lines\":", 9) == 0) {
            if (!parse_line(line, line_length, TOTAL_FIELDS, std::size(TOTAL_FIELDS),
                            std::size(TOTAL_FIELDS), &fleet->totals))
                return refuse(fleet, why, size, number, "not the totals");
            if (at != end) return refuse(fleet, why, size, number + 1, "after the totals");
            return true;
        }
        static KEPT_T kept; // of a few kB, one at a time
        kept = KEPT_T{};
        if (!parse_line(line, line_length, SENDER_FIELDS, std::size(SENDER_FIELDS), SENDER_REQUIRED,
                        &kept) ||
            !sender_whole(&kept.sender))
            return refuse(fleet, why, size, number, "not a sender");
        if (fleet->count == MAX_SENDERS)
            return refuse(fleet, why, size, number, "more senders than are kept");
        int place = fleet->count;
        if (!fleet_restore(fleet, &kept.sender))
            return refuse(fleet, why, size, number, "a sender twice");
        fleet->marks[place] = kept.mark;
        fleet->history[place] = kept.history;
    }
}

// The whole file into file_text; its length, or -1 with errno (EFBIG for a
// file beyond any state's size).
static long read_whole(int fd) {
    size_t length = 0;
    for (;;) {
        long got = file_read(fd, file_text + length, sizeof file_text - length);
        if (got < 0) return -1;
        if (got == 0) return (long)length;
        length += (size_t)got;
        if (length == sizeof file_text) {
            errno = EFBIG;
            return -1;
        }
    }
}

STATE_READ state_load(const char *path, FLEET_T *fleet, char *why, size_t size) {
    int kind = file_kind(path, true);
    if (kind == NO_FILE) return STATE_MISSING;
    if (kind < 0) {
        (void)failed("stat", path, why, size);
        return STATE_UNREADABLE;
    }
    if (kind != REGULAR_FILE) {
        (void)snprintf(why, size, "\"%s\": not a regular file", path);
        return STATE_UNREADABLE;
    }
    int fd = file_open(path);
    if (fd < 0) {
        (void)failed("open", path, why, size);
        return STATE_UNREADABLE;
    }
    long length = read_whole(fd);
    int error = errno;
    (void)file_close(fd); // only read from: nothing to lose
    if (length < 0 && error == EFBIG) {
        (void)snprintf(why, size, "larger than any state file");
        return STATE_NO_STATE;
    }
    if (length < 0) {
        errno = error;
        (void)failed("read", path, why, size);
        return STATE_UNREADABLE;
    }
    return state_parse(file_text, (size_t)length, fleet, why, size) ? STATE_READ_OK
                                                                    : STATE_NO_STATE;
}

#else

bool state_parse(char *, size_t, FLEET_T *, char *why, size_t size) {
    (void)snprintf(why, size, "this build keeps no state");
    return false;
}

STATE_READ state_load(const char *, FLEET_T *, char *why, size_t size) {
    (void)snprintf(why, size, "this build keeps no state");
    errno = ENOSYS;
    return STATE_UNREADABLE;
}

bool state_save(const char *, const FLEET_T *, char *why, size_t size) {
    (void)snprintf(why, size, "this build keeps no state");
    return false;
}

#endif
