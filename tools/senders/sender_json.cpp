/*
 * Turns a sender's summary or a fleet's totals into one JSON object in the caller's buffer, a
 * member for each entry of SENDER_VALUES or TOTAL_VALUES in table order. The writer pushes
 * characters through the bounded stream, and ended() closes the text. Without RapidJSON, stubs
 * give an empty text and 0.
 */
#include "tools/senders/sender_json.h"

#include <string.h>

#include "tools/senders/values.h"

#if QUELLBEAM_RAPIDJSON

#include <rapidjson/writer.h>

// RapidJSON's output stream over a buffer of the caller's: what does not
// fit is counted as lost, not written beyond the end.
struct FIXED_STREAM_T {
    typedef char Ch;
    char *text;
    size_t size, length;
    bool lost;
    void Put(char c) {
        // One byte stays free for the zero: size 3 stores two characters, size 0 none.
        if (length + 1 < size)
            text[length++] = c;
        else
            lost = true;
    }
    void Flush() {}
};

typedef rapidjson::Writer<FIXED_STREAM_T> WRITER_T;

// The length written, with its terminating zero after it; 0 when it was cut.
static size_t ended(FIXED_STREAM_T *stream) {
    // A cut text is terminated too, so callers must go by the returned length.
    if (stream->size > 0) stream->text[stream->length] = '\0';
    return stream->lost ? 0 : stream->length;
}

bool json_built(void) {
    return true;
}

size_t sender_json(const SUMMARY_T *summary, char *json, size_t size) {
    FIXED_STREAM_T stream = {json, size, 0, false};
    WRITER_T writer(stream);
    writer.StartObject();
    for (const SENDER_VALUE_T &value : SENDER_VALUES) {
        char cell[CELL_SIZE];
        writer.Key(value.name);
        // RawValue copies the cell unchecked, so a number's rendered text must itself be valid
        // JSON; String quotes and escapes.
        if (!value.render(summary, cell, sizeof cell))
            writer.Null();
        else if (value.number)
            writer.RawValue(cell, strlen(cell), rapidjson::kNumberType);
        else
            writer.String(cell);
    }
    writer.EndObject();
    return ended(&stream);
}

size_t totals_json(const FLEET_T *fleet, char *json, size_t size) {
    FIXED_STREAM_T stream = {json, size, 0, false};
    WRITER_T writer(stream);
    writer.StartObject();
    for (const TOTAL_VALUE_T &total : TOTAL_VALUES) {
        writer.Key(total.name);
        writer.Int64(total.value(fleet));
    }
    writer.EndObject();
    return ended(&stream);
}

#else

// Tells a build without JSON from a buffer too small, since both return 0.
bool json_built(void) {
    return false;
}

size_t sender_json(const SUMMARY_T *, char *json, size_t size) {
    if (size > 0) json[0] = '\0';
    return 0;
}

size_t totals_json(const FLEET_T *, char *json, size_t size) {
    if (size > 0) json[0] = '\0';
    return 0;
}

#endif
