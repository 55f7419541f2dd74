#include "text/expand.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "text/fields.h"
#include "text/time_text.h"

enum { NAME_LENGTH = 31, ENTRY_SIZE = 2048 };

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

bool placeholder(char *value, size_t size, const char *name, int64_t time,
                 const QUELLBEAM_T *record, bool *number) {
    const FIELD_T *field = find_field(name);
    // Beside the fields of the packet: the packet count and the time text.
    bool count = same_name(name, "PKT");
    bool time_text = same_name(name, "TIM");
    if (number) *number = field ? field->hex_digits == 0 : count;
    if (size == 0) return field || count || time_text;
    value[0] = '\0';
    // A value is at most 19 characters: it is cut only for a smaller buffer.
    if (field)
        (void)field_text(value, size, field, record);
    else if (count)
        (void)snprintf(value, size, "%ld", (long)packets);
    else if (time_text)
        (void)snprintf(value, size, "%s", time_stamp(&stamp, time));
    else
        return false;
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
    // A field of the packet is the packet's; the count and the time text
    // may be given another value.
    if (find_field(name) && placeholder(value, sizeof value, name, time, record)) return;
    for (size_t i = 0; i < extras->count; i++)
        if (same_name(name, extras->values[i].name)) {
            (void)snprintf(value, sizeof value, "%s", extras->values[i].value);
            return;
        }
    (void)placeholder(value, sizeof value, name, time, record);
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
void activity_log(int64_t time, const char *text, size_t length) {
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

int expand_unlogged(char *buffer, size_t size, const char *pattern, int64_t time,
                    const QUELLBEAM_T *record, bool *cut, const EXTRA_VALUE_T *extras,
                    size_t count) {
    if (cut) *cut = false;
    if (size == 0) return 0;
    SINK_T sink = {buffer, size - 1, 0, 0};
    EXTRAS_T further = {extras, count};
    fill(&sink, pattern, time, record, &further);
    buffer[sink.used] = '\0';
    if (cut) *cut = sink.length > sink.used;
    return (int)sink.used;
}

int expand(char *buffer, size_t size, const char *pattern, int64_t time, const QUELLBEAM_T *record,
           bool *cut, const EXTRA_VALUE_T *extras, size_t count) {
    int length = expand_unlogged(buffer, size, pattern, time, record, cut, extras, count);
    if (size) activity_log(time, buffer, (size_t)length);
    return length;
}
