#include "tools/senders/out/state_file.h"

#include <stdio.h>

#if QUELLBEAM_RAPIDJSON

#include <errno.h>
#include <inttypes.h>
#include <string.h>

#include "link/packet.h"
#include "tools/senders/core/json_writer.h"
#include "tools/senders/core/rules.h"
#include "tools/senders/out/state_fields.h"
#include "tools/senders/out/whole_file.h"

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

// Only the buckets that hold packets: a sender heard for a day has 4 or 5.
static void write_trend(WRITER_T *writer, const TREND_T *trend) {
    writer->StartArray();
    for (const TREND_BUCKET_T &bucket : trend->buckets) {
        if (!bucket.packets) continue;
        writer->StartArray();
        for (int64_t part : {bucket.start, bucket.packets, bucket.sum_t, bucket.sum_tt,
                             bucket.sum_p, bucket.sum_tp, bucket.sum_pp})
            writer->Int64(part);
        writer->EndArray();
    }
    writer->EndArray();
}

// Of the arrays, every element, full or not: the rings' places are saved
// as they are.
static void write_array(WRITER_T *writer, const FIELD_T *field, const void *at) {
    writer->StartArray();
    for (int i = 0; i < field->count; i++) {
        if (field->kind == U32_ARRAY) {
            writer->Uint(((const uint32_t *)at)[i]);
        } else if (field->kind == GAP_ARRAY) {
            writer->Int64(((const int64_t *)at)[i]);
        } else {
            const RECENT_T *recent = &((const RECENT_T *)at)[i];
            writer->StartArray();
            writer->Int64(recent->time);
            writer->Uint(recent->tms);
            writer->Uint(recent->lqi);
            writer->EndArray();
        }
    }
    writer->EndArray();
}

static void write_field(WRITER_T *writer, const FIELD_T *field, const unsigned char *base) {
    const void *at = base + field->place;
    writer->Key(field->name);
    char hex[PACKET_TEXT_LENGTH + 1];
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
    case BOOL_FIELD:
        writer->Bool(*(const bool *)at);
        return;
    case TEXT_FIELD:
        writer->String((const char *)at);
        return;
    case RID_FIELD:
        (void)snprintf(hex, sizeof hex, "%08" PRIX32, *(const uint32_t *)at);
        writer->String(hex);
        return;
    case PACKET_FIELD:
        (void)encode(hex, sizeof hex, (const QUELLBEAM_T *)at);
        writer->String(hex);
        return;
    case U32_ARRAY:
    case GAP_ARRAY:
    case RECENT_ARRAY:
        write_array(writer, field, at);
        return;
    case HISTORY_ARRAY:
        write_history(writer, (const HISTORY_T *)at);
        return;
    case TREND_ARRAY:
        write_trend(writer, (const TREND_T *)at);
        return;
    case LEGACY_NUMBER:
        return; // format_line leaves them out
    }
}

// One line of fields, but those of earlier runs, into line, its LF
// included; its length, 0 when it did not fit, which STATE_LINE_SIZE is
// made to rule out.
static size_t format_line(const LINE_FIELDS_T *fields, const unsigned char *base, char *line,
                          size_t size) {
    JSON_TEXT_T output = {line, size - 1, 0, false};
    WRITER_T *writer = json_writer(&output);
    writer->StartObject();
    for (size_t i = 0; i < fields->count; i++)
        if (fields->fields[i].kind != LEGACY_NUMBER) write_field(writer, &fields->fields[i], base);
    bool whole = writer->EndObject() && writer->IsComplete();
    if (!whole || output.full) return 0;
    line[output.length++] = '\n';
    return output.length;
}

static WHOLE_FILE_T saving;

// A line that does not fit fails the file, as a write would.
static bool put_line(const LINE_FIELDS_T *fields, const void *base) {
    char line[STATE_LINE_SIZE];
    size_t length = format_line(fields, (const unsigned char *)base, line, sizeof line);
    if (!length) {
        whole_fail(&saving, EINVAL);
        return false;
    }
    whole_put(&saving, line, length);
    return true;
}

static void put_state(const FLEET_T *fleet) {
    static KEPT_T kept; // of a few kB, one at a time
    whole_put(&saving, STATE_HEAD, strlen(STATE_HEAD));
    whole_put(&saving, "\n", 1);
    for (int i = 0; i < fleet->count; i++) {
        kept.sender = fleet->senders[i];
        // This run's word, for the next one: what the rules say now.
        const SENDER_RULE_T *rule = rule_of(fleet->limits.rules, kept.sender.rid);
        kept.sender.retired_before = rule && rule->retired;
        kept.mark = fleet->marks[i];
        kept.history = fleet->history[i];
        if (!put_line(&SENDER_LINE, &kept)) return;
    }
    (void)put_line(&TOTALS_LINE, &fleet->totals); // or it failed the file
}

bool state_save(const char *path, const FLEET_T *fleet, char *why, size_t size) {
    if (!whole_open(&saving, path, why, size)) return false;
    put_state(fleet);
    return whole_close(&saving, why, size);
}

#else

bool state_save(const char *, const FLEET_T *, char *why, size_t size) {
    (void)snprintf(why, size, "this build keeps no state");
    return false;
}

#endif
