#include "text/expand.h"

#include <stdio.h>
#include <string.h>

#include <iterator>

#include "platform/platform.h"
#include "text/time_text.h"

enum { NAME_LENGTH = 31, ENTRY_SIZE = 2048 };

static long lid(const QUELLBEAM_T *r) {
    return r->LID;
}
static long cmd(const QUELLBEAM_T *r) {
    return r->CMD;
}
static long ide(const QUELLBEAM_T *r) {
    return r->IDE;
}
static long pve(const QUELLBEAM_T *r) {
    return r->PVE;
}
static long lqi(const QUELLBEAM_T *r) {
    return r->LQI;
}
static long rid(const QUELLBEAM_T *r) {
    return (long)r->RID;
}
static long rnm(const QUELLBEAM_T *r) {
    return r->RNM;
}
static long tms(const QUELLBEAM_T *r) {
    return r->TMS;
}
static long cnt(const QUELLBEAM_T *r) {
    return r->CNT;
}
static long pwr(const QUELLBEAM_T *r) {
    return r->PWR;
}
static long di(const QUELLBEAM_T *r) {
    return r->DI;
}
static long dim(const QUELLBEAM_T *r) {
    return r->DIM;
}
// The AD readings are 10 bits, upper 8 in their own byte and the low two in
// AD_LOW, shown multiplied by 4.
static long ad1(const QUELLBEAM_T *r) {
    return (r->AD1 * 4 + (r->AD_LOW & 3)) * 4;
}
static long ad2(const QUELLBEAM_T *r) {
    return (r->AD2 * 4 + (r->AD_LOW >> 2 & 3)) * 4;
}
static long ad3(const QUELLBEAM_T *r) {
    return (r->AD3 * 4 + (r->AD_LOW >> 4 & 3)) * 4;
}
static long ad4(const QUELLBEAM_T *r) {
    return (r->AD4 * 4 + (r->AD_LOW >> 6)) * 4;
}
// Link quality in dBm, from -98 (LQI 0) to -9 (LQI 255); C++ division
// truncates toward zero.
static long dbm(const QUELLBEAM_T *r) {
    return (7 * r->LQI - 1970) / 20;
}
static long pkt(const QUELLBEAM_T *) {
    return packets;
}

// The placeholders, matched in this order. TIM, without a value function,
// is the time argument as time text.
static const struct {
    const char *name;
    const char *format;
    long (*value)(const QUELLBEAM_T *record);
} NAMES[] = {
    {"LID", "%02lX", lid}, {"CMD", "%02lX", cmd}, {"IDE", "%02lX", ide}, {"PVE", "%02lX", pve},
    {"LQI", "%ld", lqi},   {"RID", "%08lX", rid}, {"RNM", "%02lX", rnm}, {"TMS", "%04lX", tms},
    {"CNT", "%02lX", cnt}, {"PWR", "%ld", pwr},   {"DI", "%02lX", di},   {"DIM", "%02lX", dim},
    {"AD1", "%ld", ad1},   {"AD2", "%ld", ad2},   {"AD3", "%ld", ad3},   {"AD4", "%ld", ad4},
    {"DBM", "%ld", dbm},   {"PKT", "%ld", pkt},   {"TIM", NULL, NULL},
};

// Expansions come in runs within one second (a dump is sixteen of them);
// the time text is formatted once per second.
static TIME_STAMP_T stamp;

// The output being built: what fits is copied, and length keeps counting
// past the room so that a cut can be told from an exact fit.
struct SINK_T {
    char *buffer;
    size_t room; // size - 1
    size_t used;
    size_t length;
};

static void put(SINK_T *sink, const char *text, size_t size) {
    size_t fits = sink->room - sink->used;
    if (size < fits) fits = size;
    memcpy(sink->buffer + sink->used, text, fits);
    sink->used += fits;
    sink->length += size;
}

static bool same_name(const char *a, const char *b) {
    for (; *a && *b; a++, b++) {
        char x = *a >= 'a' && *a <= 'z' ? (char)(*a - 32) : *a;
        char y = *b >= 'a' && *b <= 'z' ? (char)(*b - 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

static int find_name(const char *name) {
    for (size_t i = 0; i < std::size(NAMES); i++)
        if (same_name(name, NAMES[i].name)) return (int)i;
    return -1;
}

bool placeholder(char *value, size_t size, const char *name, int64_t time,
                 const QUELLBEAM_T *record, bool *number) {
    int found = find_name(name);
    const char *format = found >= 0 ? NAMES[found].format : NULL;
    if (number) *number = format && strcmp(format, "%ld") == 0;
    if (size == 0) return found >= 0;
    value[0] = '\0';
    if (found < 0) return false;
    // A value is at most 19 characters: it is cut only for a smaller buffer.
    if (!format)
        (void)snprintf(value, size, "%s", time_stamp(&stamp, time));
    else
        (void)snprintf(value, size, format, NAMES[found].value(record));
    return true;
}

// The further placeholders of one expansion.
struct EXTRAS_T {
    const EXTRA_VALUE_T *values;
    size_t count;
};

// Renders the value of the placeholder whose name is the given text (of
// length characters) into value; empty for a name that matches nothing.
static void render(char (&value)[VALUE_SIZE], const char *text, size_t length, int64_t time,
                   const QUELLBEAM_T *record, const EXTRAS_T *extras) {
    char name[NAME_LENGTH + 1];
    if (length > NAME_LENGTH) length = NAME_LENGTH;
    memcpy(name, text, length);
    name[length] = '\0';
    if (placeholder(value, sizeof value, name, time, record)) return;
    for (size_t i = 0; i < extras->count; i++)
        if (same_name(name, extras->values[i].name))
            (void)snprintf(value, sizeof value, "%s", extras->values[i].value);
}

static void fill(SINK_T *sink, const char *pattern, int64_t time, const QUELLBEAM_T *record,
                 const EXTRAS_T *extras) {
    const char *p = pattern;
    while (*p) {
        const char *open = strstr(p, "${");
        if (!open) {
            put(sink, p, strlen(p));
            return;
        }
        put(sink, p, (size_t)(open - p));
        const char *close = strchr(open + 2, '}');
        if (!close) return;
        char value[VALUE_SIZE];
        render(value, open + 2, (size_t)(close - open - 2), time, record, extras);
        put(sink, value, strlen(value));
        p = close + 1;
    }
}

// One entry, one write: entries of programs sharing the log never mix. An
// entry too long for the scratch buffer goes out in pieces.
static void log_entry(int64_t time, const char *text, size_t length) {
    char entry[ENTRY_SIZE];
    const char *stamp_text = time_stamp(&stamp, time);
    size_t head = strlen(stamp_text) + 3;
    entry[0] = '[';
    memcpy(entry + 1, stamp_text, head - 3);
    memcpy(entry + head - 2, "] ", 2);
    // A log that cannot be written costs only its entry.
    if (head + length + 1 > sizeof entry) {
        (void)append_file(ACTIVITY_LOG, entry, head);
        (void)append_file(ACTIVITY_LOG, text, length);
        (void)append_file(ACTIVITY_LOG, "\n", 1);
        return;
    }
    memcpy(entry + head, text, length);
    entry[head + length] = '\n';
    (void)append_file(ACTIVITY_LOG, entry, head + length + 1);
}

int expand(char *buffer, size_t size, const char *pattern, int64_t time, const QUELLBEAM_T *record,
           bool *cut, const EXTRA_VALUE_T *extras, size_t count) {
    if (cut) *cut = false;
    if (size == 0) return 0;
    SINK_T sink = {buffer, size - 1, 0, 0};
    EXTRAS_T further = {extras, count};
    fill(&sink, pattern, time, record, &further);
    buffer[sink.used] = '\0';
    if (cut) *cut = sink.length > sink.used;
    log_entry(time, buffer, sink.used);
    return (int)sink.used;
}
