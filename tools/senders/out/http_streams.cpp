// The event streams of -http: the generations of the changes, each
// stream's place among them, the events' texts (RapidJSON), and the
// suspending and waking of streams through libmicrohttpd.
#include "tools/senders/out/http_streams.h"

#include <stdio.h>
#include <string.h>

#include <microhttpd.h>

#include "tools/senders/core/history.h"
#include "tools/senders/core/json_writer.h"
#include "tools/senders/core/rules.h"
#include "tools/senders/core/sender_json.h"
#include "tools/senders/core/values.h"
#include "tools/senders/core/verdict.h"

enum {
    KEEPALIVE_SECONDS = 15, // a comment on every stream, through proxies
    EVENT_SIZE = 20480,     // the largest event: the order of every sender
};

// A stream of /events and where it stands: every change up to sent is sent;
// a scan of the senders for the changes up to upto is under way at place.
// An event is written whole into pending and handed out as the library
// has room.
struct STREAM_T {
    bool used, suspended, ending, keepalive_due;
    MHD_Connection *connection;
    uint64_t sent, upto, order_sent;
    int place;
    char pending[EVENT_SIZE];
    size_t length, offset;
};

static STREAM_T streams[MOST_STREAMS];
static const SNAPSHOT_T *latest; // what the events are made of
// A generation for every change: each sender's latest, and the order's.
static uint64_t generation, changed[MAX_SENDERS], order_changed;
static uint64_t order_seen; // the snapshot's order_revision that the streams were told
// By place: what the owner said of the sender when its event was last
// marked (owner_mark), so that a senders file read again, which changes no
// state, still reaches the pages with its names.
static uint32_t owned[MAX_SENDERS];
static int64_t keepalive_at;

// ---- what changed, by generation

static void mark(int place) {
    changed[place] = ++generation;
}

static void wake_streams(void) {
    for (STREAM_T &stream : streams)
        if (stream.used && stream.suspended) {
            stream.suspended = false;
            MHD_resume_connection(stream.connection);
        }
}

// The order, when it is not the order that the streams were told.
static void look_at_order(const SNAPSHOT_T *snapshot) {
    latest = snapshot;
    if (snapshot->order_revision == order_seen) return;
    order_seen = snapshot->order_revision;
    order_changed = ++generation;
}

// Its name, place and retirement as one number, 0 of a sender without a
// rule (FNV-1a).
static uint32_t owner_mark(const SUMMARY_T *summary) {
    const SENDER_RULE_T *rule = summary->rule;
    if (!rule) return 0;
    uint32_t hash = 2166136261u;
    for (const char *text : {rule->name, rule->place, rule->retired ? "r" : ""})
        for (const char *c = text;; c++) {
            hash = (hash ^ (uint8_t)*c) * 16777619u;
            if (!*c) break;
        }
    return hash;
}

// ---- the events' texts

// The head of an event of name into text, and in data the room for the
// JSON that follows it, less the blank line that ends the event; false
// when the head does not fit.
static bool event_start(const char *name, char *text, size_t size, JSON_TEXT_T *data) {
    int head = snprintf(text, size, "event: %s\ndata: ", name);
    if (head < 0 || (size_t)head + 2 >= size) return false;
    *data = {text + head, size - (size_t)head - 2, 0, false};
    return true;
}

// The event's length, its data and the blank line written; 0 when its data
// did not fit.
static size_t event_end(const char *text, const JSON_TEXT_T *data) {
    if (data->full) return 0;
    memcpy(data->text + data->length, "\n\n", 2);
    return (size_t)(data->text - text) + data->length + 2;
}

// The words of a sender that the page shows as the other forms do
// (core/verdict.h): its state with its causes, since when, its forecast.
static void put_words(WRITER_T *writer, const SUMMARY_T *summary) {
    char verdict_text[VERDICT_SIZE], since[SHORT_TIME_SIZE], forecast[FORECAST_SIZE];
    verdict(summary, verdict_text, sizeof verdict_text);
    short_time(since, sizeof since, summary->since);
    forecast_text(summary, forecast, sizeof forecast);
    writer->Key("words");
    writer->StartObject();
    writer->Key("verdict");
    writer->String(verdict_text);
    writer->Key("since");
    writer->String(since);
    writer->Key("forecast");
    writer->String(forecast);
    writer->EndObject();
}

// The data of a sender's event: its -json object, its words, whether it is
// retired and its day's columns, each [start, least mV, greatest mV, least dBm, greatest dBm].
static size_t sender_event(int place, int64_t now, char *text, size_t size) {
    char object[SENDER_JSON_SIZE];
    size_t object_length = sender_json(snapshot_summary(latest, place), object, sizeof object);
    static HISTORY_COLUMN_T columns[HISTORY_COLUMNS];
    int count = history_columns(&latest->fleet->history[place], now, columns);
    JSON_TEXT_T data;
    if (!event_start("sender", text, size, &data) || object_length == 0) return 0;
    WRITER_T *writer = json_writer(&data);
    writer->StartObject();
    writer->Key("sender");
    writer->RawValue(object, object_length, rapidjson::kObjectType);
    put_words(writer, snapshot_summary(latest, place));
    writer->Key("retired"); // shown apart, in grey
    writer->Bool(snapshot_summary(latest, place)->retired);
    writer->Key("history");
    writer->StartArray();
    for (int i = 0; i < count; i++) {
        writer->StartArray();
        writer->Int64(columns[i].start);
        writer->Uint(columns[i].pwr_least);
        writer->Uint(columns[i].pwr_greatest);
        writer->Int(columns[i].dbm_least);
        writer->Int(columns[i].dbm_greatest);
        writer->EndArray();
    }
    writer->EndArray();
    writer->EndObject();
    return event_end(text, &data);
}

// The streams take their turns one after the other, each to the same
// sender's event: the last one made serves all of them while the sender
// and the second stay the same.
static size_t cached_event(int place, int64_t now, char *text, size_t size) {
    static char cached[EVENT_SIZE];
    static size_t cached_length;
    static int cached_place = -1;
    static uint64_t cached_generation;
    static int64_t cached_now;
    if (place != cached_place || changed[place] != cached_generation || now != cached_now) {
        cached_length = sender_event(place, now, cached, sizeof cached);
        cached_place = place;
        cached_generation = changed[place];
        cached_now = now;
    }
    if (cached_length > size) return 0;
    memcpy(text, cached, cached_length);
    return cached_length;
}

// The RIDs in the live view's order, as the senders' objects write them.
static size_t order_event(char *text, size_t size) {
    JSON_TEXT_T data;
    if (!event_start("order", text, size, &data)) return 0;
    WRITER_T *writer = json_writer(&data);
    writer->StartArray();
    for (int i = 0; i < latest->count; i++) {
        char rid[CELL_SIZE];
        packet_value(&latest->by_trouble[i], "RID", rid, sizeof rid);
        writer->String(rid);
    }
    writer->EndArray();
    return event_end(text, &data);
}

// ---- a stream's turn

// The stream's next event into its pending text; false when it is up to
// date. A scan goes through the senders once for the changes up to the
// generation at its start; a sender that changes again meanwhile is found
// by the next scan.
static bool next_event(STREAM_T *stream) {
    if (!latest) return false;
    int64_t now = latest->now;
    for (;;) {
        if (stream->upto == 0) {
            if (stream->sent == generation) break;
            stream->upto = generation;
            stream->place = 0;
        }
        while (stream->place < latest->count) {
            int place = stream->place++;
            // The first scan of a stream (sent 0) takes every sender, of -state too.
            bool news = stream->sent == 0 || changed[place] > stream->sent;
            if (!news || changed[place] > stream->upto) continue;
            stream->length = cached_event(place, now, stream->pending, sizeof stream->pending);
            if (stream->length > 0) return true;
        }
        // After the senders, so that the order names none that the page lacks.
        stream->sent = stream->upto;
        stream->upto = 0;
        if (order_changed > stream->order_sent) {
            stream->order_sent = order_changed;
            stream->length = order_event(stream->pending, sizeof stream->pending);
            if (stream->length > 0) return true;
        }
    }
    if (!stream->keepalive_due) return false;
    stream->keepalive_due = false;
    static const char COMMENT[] = ": keep-alive\n\n";
    memcpy(stream->pending, COMMENT, sizeof COMMENT - 1);
    stream->length = sizeof COMMENT - 1;
    return true;
}

// The library asks for up to max bytes of the stream. With nothing to send,
// the connection is suspended (no time-out counts meanwhile) until a change
// or the keep-alive resumes it.
static ssize_t read_stream(void *context, uint64_t, char *buffer, size_t max) {
    STREAM_T *stream = (STREAM_T *)context;
    // As many events as there is room for: one write for a burst of them.
    size_t given = 0;
    while (given < max) {
        if (stream->offset == stream->length) {
            stream->offset = stream->length = 0;
            if (given > 0 && (stream->ending || !next_event(stream))) break;
            if (given == 0 && stream->ending) return MHD_CONTENT_READER_END_OF_STREAM;
            if (given == 0 && !next_event(stream)) {
                stream->suspended = true;
                MHD_suspend_connection(stream->connection);
                return 0;
            }
        }
        size_t part = stream->length - stream->offset;
        if (part > max - given) part = max - given;
        memcpy(buffer + given, stream->pending + stream->offset, part);
        stream->offset += part;
        given += part;
    }
    return (ssize_t)given;
}

static void free_stream(void *context) {
    ((STREAM_T *)context)->used = false;
}

// ---- the server's calls

void streams_start(int64_t now) {
    generation = 1; // a stream's first scan, up to it at least, takes every sender
    keepalive_at = now + KEEPALIVE_SECONDS;
}

static STREAM_T *unused_stream(void) {
    for (STREAM_T &stream : streams)
        if (!stream.used) return &stream;
    return NULL;
}

bool streams_full(void) {
    return unused_stream() == NULL;
}

MHD_Response *stream_answer(MHD_Connection *connection) {
    STREAM_T *stream = unused_stream();
    if (!stream) return NULL;
    *stream = STREAM_T{};
    stream->used = true;
    stream->connection = connection;
    MHD_Response *response =
        MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, read_stream, stream, free_stream);
    if (!response) stream->used = false;
    return response;
}

void streams_heard(const SNAPSHOT_T *snapshot, int place) {
    mark(place);
    look_at_order(snapshot);
    wake_streams();
}

// Every sender whose state changed since the tick before is news, and so is
// one whose name, place or retirement the owner changed.
void streams_tick(const SNAPSHOT_T *snapshot) {
    uint64_t before = generation;
    for (int place = 0; place < snapshot->count; place++) {
        uint32_t owner = owner_mark(snapshot_summary(snapshot, place));
        if (!snapshot->changed[place] && owner == owned[place]) continue;
        owned[place] = owner;
        mark(place);
    }
    look_at_order(snapshot);
    if (snapshot->now >= keepalive_at) {
        keepalive_at = snapshot->now + KEEPALIVE_SECONDS;
        for (STREAM_T &stream : streams)
            stream.keepalive_due = stream.used;
        wake_streams();
    }
    if (generation != before) wake_streams();
}

void streams_end(void) {
    for (STREAM_T &stream : streams)
        stream.ending = stream.used;
    wake_streams();
}

bool streams_left(void) {
    for (const STREAM_T &stream : streams)
        if (stream.used) return true;
    return false;
}
