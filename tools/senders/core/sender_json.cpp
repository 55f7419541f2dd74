/*
 * Walks the value tables of values.h to build one JSON object for a sender and one for the totals
 * in the caller's buffer. Without RapidJSON the same functions give empty text and length 0.
 * json_lines serves both builds and hands the objects on from a single buffer.
 */
#include "tools/senders/core/sender_json.h"

#include <string.h>

#include "tools/senders/core/values.h"

#if QUELLBEAM_RAPIDJSON

#include "tools/senders/core/json_writer.h"

// The length written, with its terminating zero after it; 0 when it was cut.
static size_t ended(const JSON_TEXT_T *output) {
    // Text that was cut is still terminated, and only the 0 returned tells of it; length must stay
    // below size.
    if (output->size > 0) output->text[output->length] = '\0';
    return output->full ? 0 : output->length;
}

bool json_built(void) {
    return true;
}

size_t sender_json(const SUMMARY_T *summary, char *json, size_t size) {
    JSON_TEXT_T output = {json, size, 0, false};
    WRITER_T *writer = json_writer(&output);
    writer->StartObject();
    for (const SENDER_VALUE_T &value : SENDER_VALUES) {
        char cell[CELL_SIZE];
        writer->Key(value.name);
        // The key is already written, so a value has to follow, null included. RawValue copies the
        // cell unchecked, so a number's render must give valid JSON.
        if (!value.render(summary, cell, sizeof cell))
            writer->Null();
        else if (value.number)
            writer->RawValue(cell, strlen(cell), rapidjson::kNumberType);
        else
            writer->String(cell);
    }
    writer->EndObject();
    return ended(&output);
}

size_t totals_json(const FLEET_T *fleet, char *json, size_t size) {
    JSON_TEXT_T output = {json, size, 0, false};
    WRITER_T *writer = json_writer(&output);
    writer->StartObject();
    for (const TOTAL_VALUE_T &total : TOTAL_VALUES) {
        writer->Key(total.name);
        writer->Int64(total.value(fleet));
    }
    writer->EndObject();
    return ended(&output);
}

#else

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

void json_lines(const SNAPSHOT_T *snapshot,
                void (*put)(void *context, const char *text, size_t length), void *context) {
    char json[SENDER_JSON_SIZE + 1];
    for (int i = 0; i <= snapshot->count; i++) {
        size_t length = i < snapshot->count
                            ? sender_json(&snapshot->by_rid[i], json, sizeof json - 1)
                            : totals_json(snapshot->fleet, json, sizeof json - 1);
        // The newline takes the terminator's place, so put must go by length. An object that did
        // not fit has length 0 and leaves a bare newline.
        json[length++] = '\n';
        put(context, json, length);
    }
}
