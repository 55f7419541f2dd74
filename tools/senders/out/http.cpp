// The server of -http on libmicrohttpd in "external select" mode: the
// daemon's sockets are a source of the program's own wait (wait.h), MHD_run
// serves them after it; the routes, the token, the event streams and their
// generations, and the daemon's start and end. A build without the library
// has the calls of http.h, which then refuse -http.

// The sets that MHD_get_fdset2 fills have room for this many sockets, here
// and in the library (its MinGW build is given the same): Windows' default
// of 64 would be less than the connections allowed. Before anything that
// may bring Winsock's headers along.
#if defined(_WIN32)
#define FD_SETSIZE 1024
#endif

#include "tools/senders/out/http.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"
#include "tools/capture/wait.h"

#if QUELLBEAM_HTTP

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#endif

#include <microhttpd.h>

#include "platform/streams.h"
#include "tools/senders/core/history.h"
#include "tools/senders/core/json_writer.h"
#include "tools/senders/core/sender_json.h"
#include "tools/senders/core/values.h"
#include "tools/senders/out/http_page.h"
#include "tools/senders/out/metrics.h"

enum {
    TOKEN_SIZE = 256,
    ADDRESS_SIZE = 64,
    MOST_CONNECTIONS = 200,
    IDLE_SECONDS = 30,        // a client that neither asks nor reads is let go
    CONNECTION_MEMORY = 8192, // a request's headers and a response's buffer
    KEEPALIVE_SECONDS = 15,   // a comment on every stream, through proxies
    EVENT_SIZE = 20480,       // the largest event: the order of every sender
    JSON_TEXT_SIZE = MAX_SENDERS * SENDER_JSON_SIZE + TOTALS_JSON_SIZE, // -json's at most
    VIEW_TEXT_SIZE = JSON_TEXT_SIZE > METRICS_SIZE ? JSON_TEXT_SIZE : METRICS_SIZE,
    FINISH_MS = 2000, // for the streams to end before the daemon stops
};

static const char PROGRAM[] = "quellbeam-senders";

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

static MHD_Daemon *daemon_of_ours;
static const FLEET_T *fleet;
static const SNAPSHOT_T *latest; // what the requests and events are made of
static char token[TOKEN_SIZE];
static size_t token_length;
static STREAM_T streams[MOST_CONNECTIONS];
static int connections;
static bool told_full;
// A generation for every change: each sender's latest, and the order's.
static uint64_t generation, changed[MAX_SENDERS], order_changed;
static uint64_t order_seen; // the snapshot's order_revision that the streams were told
static int64_t keepalive_at;
static char view_buffer[VIEW_TEXT_SIZE];

// The sockets of the sets, each once, write set where the library wants
// to write. The sets are bits by number on POSIX, and lists on Windows.
#if defined(_WIN32)
static int sockets_of(const fd_set *readable, fd_set *writable, MHD_socket, WAIT_SOCKET_T *sockets,
                      int room) {
    int count = 0;
    for (u_int i = 0; i < readable->fd_count && count < room; i++) {
        SOCKET socket = readable->fd_array[i];
        sockets[count++] = {(int)socket, FD_ISSET(socket, writable) != 0};
    }
    for (u_int i = 0; i < writable->fd_count && count < room; i++)
        if (!FD_ISSET(writable->fd_array[i], readable))
            sockets[count++] = {(int)writable->fd_array[i], true};
    return count;
}
#else
static int sockets_of(const fd_set *readable, const fd_set *writable, MHD_socket most,
                      WAIT_SOCKET_T *sockets, int room) {
    int count = 0;
    for (MHD_socket socket = 0; socket <= most && count < room; socket++) {
        bool write = FD_ISSET(socket, writable);
        if (write || FD_ISSET(socket, readable)) sockets[count++] = {socket, write};
    }
    return count;
}
#endif

// The daemon's sockets for the wait, which ends in time for the daemon's
// next time-out.
static int gather(void *, WAIT_SOCKET_T *sockets, int room, int *timeout_ms) {
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    MHD_socket most = 0;
    if (MHD_get_fdset2(daemon_of_ours, &readable, &writable, &failed, &most, FD_SETSIZE) != MHD_YES)
        return 0;
    MHD_UNSIGNED_LONG_LONG wait_ms;
    if (MHD_get_timeout(daemon_of_ours, &wait_ms) == MHD_YES &&
        (*timeout_ms < 0 || wait_ms < (MHD_UNSIGNED_LONG_LONG)*timeout_ms))
        *timeout_ms = (int)wait_ms;
    return sockets_of(&readable, &writable, most, sockets, room);
}

// After every wait: MHD_run looks at the sockets without waiting and does
// what is due (MHD_run_from_select would need the wait to say which sockets
// woke it, which the wait of the platform does not).
static void serve(void *) {
    if (daemon_of_ours) (void)MHD_run(daemon_of_ours);
}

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

// ---- the events of a stream

// The data of a sender's event: its -json object and its day's columns,
// each [start, least mV, greatest mV, least dBm, greatest dBm].
static size_t sender_event(int place, int64_t now, char *text, size_t size) {
    char object[SENDER_JSON_SIZE];
    size_t object_length = sender_json(snapshot_summary(latest, place), object, sizeof object);
    static HISTORY_COLUMN_T columns[HISTORY_COLUMNS];
    int count = history_columns(&fleet->history[place], now, columns);
    int head = snprintf(text, size, "event: sender\ndata: ");
    if (head < 0 || (size_t)head >= size || object_length == 0) return 0;
    JSON_TEXT_T output = {text + head, size - (size_t)head - 2, 0, false};
    WRITER_T *writer = json_writer(&output);
    writer->StartObject();
    writer->Key("sender");
    writer->RawValue(object, object_length, rapidjson::kObjectType);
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
    if (output.full) return 0;
    size_t length = (size_t)head + output.length;
    memcpy(text + length, "\n\n", 2);
    return length + 2;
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
    int head = snprintf(text, size, "event: order\ndata: ");
    if (head < 0 || (size_t)head >= size) return 0;
    JSON_TEXT_T output = {text + head, size - (size_t)head - 2, 0, false};
    WRITER_T *writer = json_writer(&output);
    writer->StartArray();
    for (int i = 0; i < latest->count; i++) {
        char rid[CELL_SIZE];
        packet_value(&latest->by_trouble[i], "RID", rid, sizeof rid);
        writer->String(rid);
    }
    writer->EndArray();
    if (output.full) return 0;
    size_t length = (size_t)head + output.length;
    memcpy(text + length, "\n\n", 2);
    return length + 2;
}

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

// ---- requests

static void add_common_headers(MHD_Response *response, const char *type) {
    static const char *const HEADERS[][2] = {
        {"X-Frame-Options", "DENY"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-store"},
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
         "img-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
    };
    for (const auto &header : HEADERS)
        (void)MHD_add_response_header(response, header[0], header[1]);
    if (type) (void)MHD_add_response_header(response, "Content-Type", type);
}

static MHD_Result queue(MHD_Connection *connection, unsigned status, MHD_Response *response,
                        const char *type) {
    if (!response) return MHD_NO;
    add_common_headers(response, type);
    MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

// Text that never changes: the library may send it from where it is.
static MHD_Result queue_constant(MHD_Connection *connection, unsigned status, const char *text,
                                 const char *type) {
    return queue(
        connection, status,
        MHD_create_response_from_buffer(strlen(text), (void *)text, MHD_RESPMEM_PERSISTENT), type);
}

// The page, its script and its style hold no data, and the script and the
// style no secret: they are served without the token, so that the page
// can load them by plain same-origin paths.
static MHD_Result page(MHD_Connection *connection, bool) {
    return queue_constant(connection, MHD_HTTP_OK, HTTP_PAGE, "text/html; charset=utf-8");
}

static MHD_Result script(MHD_Connection *connection, bool) {
    return queue_constant(connection, MHD_HTTP_OK, HTTP_SCRIPT, "text/javascript; charset=utf-8");
}

static MHD_Result style(MHD_Connection *connection, bool) {
    return queue_constant(connection, MHD_HTTP_OK, HTTP_STYLE, "text/css; charset=utf-8");
}

// A browser asks for an icon of every page: there is none, and nothing to
// refuse.
static MHD_Result no_icon(MHD_Connection *connection, bool) {
    return queue_constant(connection, MHD_HTTP_NO_CONTENT, "", NULL);
}

// A text being made in a buffer of its size.
struct TEXT_T {
    char *text;
    size_t size, length;
};

static void put_text(void *context, const char *part, size_t length) {
    TEXT_T *text = (TEXT_T *)context;
    if (length > text->size - text->length) length = text->size - text->length;
    memcpy(text->text + text->length, part, length);
    text->length += length;
}

// The -json form's bytes: a sender's object a line, then the totals.
static size_t senders_json(const SNAPSHOT_T *snapshot, char *buffer, size_t size) {
    TEXT_T text = {buffer, size, 0};
    json_lines(snapshot, put_text, &text);
    return text.length;
}

// A text of the latest snapshot, at most a second old, made into a buffer
// that changes with the next request: the library takes a copy.
static MHD_Result view_text(MHD_Connection *connection,
                            size_t (*text)(const SNAPSHOT_T *snapshot, char *buffer, size_t size),
                            const char *type) {
    // Files are still being read: no snapshot yet.
    if (!latest) return queue_constant(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "", NULL);
    size_t length = text(latest, view_buffer, sizeof view_buffer);
    return queue(connection, MHD_HTTP_OK,
                 MHD_create_response_from_buffer(length, view_buffer, MHD_RESPMEM_MUST_COPY), type);
}

// A stream asked by HEAD is its headers alone (the library would end an
// empty stream with the chunk that ends a body, which HEAD has none of).
static MHD_Result events(MHD_Connection *connection, bool head) {
    if (head) return queue_constant(connection, MHD_HTTP_OK, "", "text/event-stream");
    STREAM_T *stream = NULL;
    for (STREAM_T &free : streams)
        if (!free.used) {
            stream = &free;
            break;
        }
    if (!stream) return queue_constant(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "", NULL);
    *stream = STREAM_T{};
    stream->used = true;
    stream->connection = connection;
    MHD_Response *response =
        MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, read_stream, stream, free_stream);
    if (!response) stream->used = false;
    return queue(connection, MHD_HTTP_OK, response, "text/event-stream");
}

// The routes, by path; each answers GET and HEAD, by answer or, for a text
// of the view as it is now, by text with its content type.
static const struct {
    const char *path;
    bool open; // served without the token
    MHD_Result (*answer)(MHD_Connection *connection, bool head);
    size_t (*text)(const SNAPSHOT_T *snapshot, char *buffer, size_t size);
    const char *type;
} ROUTES[] = {
    {"/", false, page, NULL, NULL},
    {"/senders.js", true, script, NULL, NULL},
    {"/senders.css", true, style, NULL, NULL},
    {"/favicon.ico", true, no_icon, NULL, NULL},
    {"/events", false, events, NULL, NULL},
    {"/senders.json", false, NULL, senders_json, "application/x-ndjson"},
    {"/metrics", false, NULL, metrics_text, "text/plain; version=0.0.4; charset=utf-8"},
};

// Every byte looked at, whatever the first that differs, so that the time
// of a refusal tells nothing of the secret.
static bool same_secret(const char *given) {
    if (!given) return false;
    size_t length = strlen(given);
    unsigned char differ = length == token_length ? 0 : 1;
    for (size_t i = 0; i < token_length; i++)
        differ |= (unsigned char)(token[i] ^ (i < length ? given[i] : 0));
    return differ == 0;
}

static bool authorised(MHD_Connection *connection) {
    if (token_length == 0) return true;
    static const char BEARER[] = "Bearer ";
    const char *header =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
    if (header && strncmp(header, BEARER, sizeof BEARER - 1) == 0 &&
        same_secret(header + sizeof BEARER - 1))
        return true;
    return same_secret(MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "token"));
}

static MHD_Result refuse_method(MHD_Connection *connection) {
    MHD_Response *response = MHD_create_response_from_buffer(0, (void *)"", MHD_RESPMEM_PERSISTENT);
    if (response) (void)MHD_add_response_header(response, "Allow", "GET, HEAD");
    return queue(connection, MHD_HTTP_METHOD_NOT_ALLOWED, response, NULL);
}

static MHD_Result refuse_token(MHD_Connection *connection) {
    MHD_Response *response = MHD_create_response_from_buffer(0, (void *)"", MHD_RESPMEM_PERSISTENT);
    if (response) (void)MHD_add_response_header(response, "WWW-Authenticate", "Bearer");
    return queue(connection, MHD_HTTP_UNAUTHORIZED, response, NULL);
}

static MHD_Result answer(void *, MHD_Connection *connection, const char *url, const char *method,
                         const char *, const char *, size_t *, void **) {
    for (const auto &route : ROUTES) {
        if (strcmp(url, route.path) != 0) continue;
        if (!route.open && !authorised(connection)) return refuse_token(connection);
        bool head = strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
        if (!head && strcmp(method, MHD_HTTP_METHOD_GET) != 0) return refuse_method(connection);
        if (route.text) return view_text(connection, route.text, route.type);
        return route.answer(connection, head);
    }
    if (!authorised(connection)) return refuse_token(connection);
    return queue_constant(connection, MHD_HTTP_NOT_FOUND, "", NULL);
}

// The cap of connections is said once, when it is first reached.
static void counted(void *, MHD_Connection *, void **, MHD_ConnectionNotificationCode code) {
    connections += code == MHD_CONNECTION_NOTIFY_STARTED ? 1 : -1;
    if (connections < MOST_CONNECTIONS || told_full) return;
    told_full = true;
    (void)fprintf(stderr,
                  "%s: -http: %d connections open, the most that it takes: more are refused "
                  "while they stay\n",
                  PROGRAM, MOST_CONNECTIONS);
}

// ---- starting and ending

// [address:]port, IPv4; the address 127.0.0.1 when none is given.
static bool parse_address(const char *text, struct sockaddr_in *address) {
    const char *colon = strrchr(text, ':');
    const char *port = colon ? colon + 1 : text;
    char host[ADDRESS_SIZE] = "127.0.0.1";
    if (colon) {
        size_t length = (size_t)(colon - text);
        if (length == 0 || length >= sizeof host) return false;
        memcpy(host, text, length);
        host[length] = '\0';
    }
    char *end;
    long number = strtol(port, &end, 10);
    if (*port == '\0' || *end != '\0' || number < 1 || number > 65535) return false;
    memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    address->sin_port = htons((uint16_t)number);
    return inet_pton(AF_INET, host, &address->sin_addr) == 1;
}

static bool loopback(const struct sockaddr_in *address) {
    return (ntohl(address->sin_addr.s_addr) >> 24) == 127;
}

// The secret is the file's first line; it is never written anywhere.
static bool read_token(const char *path) {
    FILE *file = fopen(path, "rb");
    if (!file) {
        (void)fprintf(stderr, "%s: open(\"%s\"): %s\n", PROGRAM, path, strerror(errno));
        return false;
    }
    size_t got = fread(token, 1, sizeof token - 1, file);
    (void)fclose(file); // only read from
    token[got] = '\0';
    token_length = strcspn(token, "\r\n");
    token[token_length] = '\0';
    if (token_length > 0 && got < sizeof token - 1) return true;
    (void)fprintf(stderr, "%s: -http-token %s: the file's first line is the token, 1 to %d bytes\n",
                  PROGRAM, path, TOKEN_SIZE - 2);
    return false;
}

static bool check_address(const SENDERS_OPTIONS_T *options, struct sockaddr_in *address) {
    if (!parse_address(options->http, address)) {
        (void)fprintf(stderr, "%s: -http %s: [IPv4 address:]port expected\n", PROGRAM,
                      options->http);
        return false;
    }
    if (options->http_token) return read_token(options->http_token);
    if (loopback(address)) return true;
    (void)fprintf(stderr,
                  "%s: -http %s: an address other than the loopback's reaches other machines: "
                  "give -http-token FILE, a secret that every request must carry\n",
                  PROGRAM, options->http);
    return false;
}

static const WAIT_SOURCE_T SOURCE = {gather, serve, NULL};

static bool wanted(const SENDERS_OPTIONS_T *options) {
    return options->http != NULL;
}

static bool start(const SENDERS_OPTIONS_T *options, FLEET_T *senders) {
    struct sockaddr_in address;
    if (!check_address(options, &address)) return false;
    fleet = senders;
    metrics_start(options);
    generation = 1; // a stream's first scan, up to it at least, takes every sender
    daemon_of_ours = MHD_start_daemon(
        MHD_ALLOW_SUSPEND_RESUME, 0, NULL, NULL, answer, NULL, MHD_OPTION_SOCK_ADDR,
        (struct sockaddr *)&address, MHD_OPTION_CONNECTION_LIMIT, (unsigned)MOST_CONNECTIONS,
        MHD_OPTION_CONNECTION_TIMEOUT, (unsigned)IDLE_SECONDS, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        (size_t)CONNECTION_MEMORY, MHD_OPTION_NOTIFY_CONNECTION, counted, NULL, MHD_OPTION_END);
    if (!daemon_of_ours) {
        (void)fprintf(stderr, "%s: -http %s: the server could not be started (the port in use?)\n",
                      PROGRAM, options->http);
        return false;
    }
    keepalive_at = clock_now_ms() / 1000 + KEEPALIVE_SECONDS;
    return true;
}

static void heard(const SNAPSHOT_T *snapshot, int place) {
    mark(place);
    look_at_order(snapshot);
    wake_streams();
}

// Every sender whose state changed since the tick before is news.
static void tick(const SNAPSHOT_T *snapshot) {
    uint64_t before = generation;
    for (int place = 0; place < snapshot->count; place++)
        if (snapshot->changed[place]) mark(place);
    look_at_order(snapshot);
    if (snapshot->now >= keepalive_at) {
        keepalive_at = snapshot->now + KEEPALIVE_SECONDS;
        for (STREAM_T &stream : streams)
            stream.keepalive_due = stream.used;
        wake_streams();
    }
    if (generation != before) wake_streams();
}

// A daemon stopped with a connection suspended aborts the program: every
// stream is resumed and ended first, and the daemon served until they are
// gone (or for FINISH_MS, for a client that reads nothing).
static bool finish(const SNAPSHOT_T *snapshot) {
    latest = snapshot;
    for (STREAM_T &stream : streams)
        stream.ending = stream.used;
    wake_streams();
    int64_t end = clock_now_ms() + FINISH_MS;
    for (;;) {
        bool open = false;
        for (const STREAM_T &stream : streams)
            open = open || stream.used;
        if (!open || clock_now_ms() >= end) break;
        (void)wait_for(50, false);
    }
    (void)MHD_quiesce_daemon(daemon_of_ours);
    wait_remove(&SOURCE);
    MHD_stop_daemon(daemon_of_ours);
    daemon_of_ours = NULL;
    return true;
}

const OUTPUT_T http_output = {
    wanted, start, OUTPUT_REFUSED, heard, NULL, tick, finish, &SOURCE, NULL, NULL,
};

// The library's notice among the program's own, as its licence asks of a
// program that shows one.
const char HTTP_NOTICE[] =
    "The page is served by GNU libmicrohttpd, Copyright (C) 2006-2021 Christian\n"
    "Grothoff (and other contributing authors), Copyright (C) 2014-2021 Evgeny Grin,\n"
    "under the GNU Lesser General Public License 2.1 or later: see\n"
    "libmicrohttpd-COPYING.txt beside the Windows programs, and on Debian\n"
    "/usr/share/common-licenses/LGPL-2.1.\n";

#else

const char HTTP_NOTICE[] = "";

static bool wanted(const SENDERS_OPTIONS_T *options) {
    return options->http != NULL;
}

static bool refuse(const SENDERS_OPTIONS_T *, FLEET_T *) {
    (void)fprintf(stderr, "quellbeam-senders: this build has no HTTP (it was built without "
                          "libmicrohttpd)\n");
    return false;
}

const OUTPUT_T http_output = {
    wanted, refuse, OUTPUT_REFUSED, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
};

#endif
