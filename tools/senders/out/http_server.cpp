// The server of -http on libmicrohttpd in "external select" mode: the
// daemon's sockets are a source of the program's one wait
// (tools/capture/wait.h), and MHD_run serves them after every wait; the
// routes, the answers to requests, and the daemon's start and end. The
// event streams of /events are http_streams.cpp's; what a client must show
// before it is answered (the token, the Host, its request's head in time)
// is http_guard.cpp's.
#include "tools/senders/out/http.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Before the library's header, which brings Winsock's along on Windows: the
// size of the sets (platform/sockets.h).
#include "platform/sockets.h"

#include <microhttpd.h>

#include "platform/platform.h"
#include "tools/capture/say.h"
#include "tools/capture/wait.h"
#include "tools/senders/core/sender_json.h"
#include "tools/senders/out/http_guard.h"
#include "tools/senders/out/http_page.h"
#include "tools/senders/out/http_streams.h"
#include "tools/senders/out/metrics.h"

enum {
    ADDRESS_SIZE = 64,
    MOST_CONNECTIONS = MOST_STREAMS,
    MOST_OF_ONE_ADDRESS = 32, // the rest for the others, whatever one client holds
    IDLE_SECONDS = 30,        // a client that neither asks nor reads is let go
    CONNECTION_MEMORY = 8192, // a request's headers and a response's buffer
    JSON_TEXT_SIZE = MAX_SENDERS * SENDER_JSON_SIZE + TOTALS_JSON_SIZE, // -json's at most
    VIEW_TEXT_SIZE = JSON_TEXT_SIZE > METRICS_SIZE ? JSON_TEXT_SIZE : METRICS_SIZE,
    FINISH_MS = 2000, // for the streams to end before the daemon stops
};

static const char PROGRAM[] = "quellbeam-senders";

static MHD_Daemon *daemon_of_ours;
static const SNAPSHOT_T *latest; // what the requests are answered from
static int connections;
static bool told_full;
static char view_buffer[VIEW_TEXT_SIZE];

// ---- the wait

// The daemon's sockets for the program's wait, which ends in time for the
// daemon's next time-out and for the next deadline of a request's head.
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
    int due_ms = guard_next_ms(clock_now_ms());
    if (due_ms >= 0 && (*timeout_ms < 0 || due_ms < *timeout_ms)) *timeout_ms = due_ms;
    return socket_sets_list(&readable, &writable, (int)most, sockets, room);
}

// After every wait: MHD_run looks at the sockets without waiting and does
// what is due (MHD_run_from_select would need the wait to say which sockets
// woke it, which the wait of the platform does not). The connections past
// their deadline are shut first, for MHD_run to close.
static void serve(void *) {
    if (!daemon_of_ours) return;
    guard_enforce(clock_now_ms());
    (void)MHD_run(daemon_of_ours);
}

static const WAIT_SOURCE_T SOURCE = {gather, serve, NULL};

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
    if (streams_full()) return queue_constant(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "", NULL);
    return queue(connection, MHD_HTTP_OK, stream_answer(connection), "text/event-stream");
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

static bool authorised(MHD_Connection *connection) {
    return guard_authorised(
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION),
        MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "token"), clock_now_ms());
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
    guard_answered(connection);
    if (!guard_host(MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST)))
        return queue_constant(connection, MHD_HTTP_MISDIRECTED_REQUEST, "", NULL);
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

// Each connection's deadline, from its start; the cap of connections is
// said once, when it is first reached.
static void counted(void *, MHD_Connection *connection, void **,
                    MHD_ConnectionNotificationCode code) {
    bool started = code == MHD_CONNECTION_NOTIFY_STARTED;
    const MHD_ConnectionInfo *info =
        started ? MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD) : NULL;
    if (info)
        guard_opened(connection, (int)info->connect_fd, clock_now_ms());
    else if (!started)
        guard_closed(connection);
    connections += started ? 1 : -1;
    if (connections < MOST_CONNECTIONS || told_full) return;
    told_full = true;
    say("%s: -http: %d connections open, the most that it takes: more are refused "
        "while they stay",
        PROGRAM, MOST_CONNECTIONS);
}

// An answer sent, or a request given up: the next head is due.
static void completed(void *, MHD_Connection *connection, void **, MHD_RequestTerminationCode) {
    guard_done(connection, clock_now_ms());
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

static bool check_address(const SENDERS_OPTIONS_T *options, struct sockaddr_in *address) {
    if (!parse_address(options->http, address)) {
        say("%s: -http %s: [IPv4 address:]port expected", PROGRAM, options->http);
        return false;
    }
    if (options->http_token) return guard_token_read(options->http_token);
    if (loopback(address)) return true;
    say("%s: -http %s: an address other than the loopback's reaches other machines: "
        "give -http-token FILE, a secret that every request must carry",
        PROGRAM, options->http);
    return false;
}

static bool wanted(const SENDERS_OPTIONS_T *options) {
    return options->http != NULL;
}

static bool start(const SENDERS_OPTIONS_T *options, FLEET_T *) {
    struct sockaddr_in address;
    if (!check_address(options, &address)) return false;
    metrics_start(options);
    streams_start(clock_now_ms() / 1000);
    daemon_of_ours = MHD_start_daemon(
        MHD_ALLOW_SUSPEND_RESUME, 0, NULL, NULL, answer, NULL, MHD_OPTION_SOCK_ADDR,
        (struct sockaddr *)&address, MHD_OPTION_CONNECTION_LIMIT, (unsigned)MOST_CONNECTIONS,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, (unsigned)MOST_OF_ONE_ADDRESS,
        MHD_OPTION_CONNECTION_TIMEOUT, (unsigned)IDLE_SECONDS, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        (size_t)CONNECTION_MEMORY, MHD_OPTION_NOTIFY_CONNECTION, counted, NULL,
        MHD_OPTION_NOTIFY_COMPLETED, completed, NULL, MHD_OPTION_END);
    if (!daemon_of_ours) {
        say("%s: -http %s: the server could not be started (the port in use?)", PROGRAM,
            options->http);
        return false;
    }
    return true;
}

static void heard(const SNAPSHOT_T *snapshot, int place) {
    latest = snapshot;
    streams_heard(snapshot, place);
}

static void tick(const SNAPSHOT_T *snapshot) {
    latest = snapshot;
    streams_tick(snapshot);
}

// A daemon stopped with a connection suspended aborts the program: every
// stream is resumed and ended first, and the daemon served until they are
// gone (or for FINISH_MS, for a client that reads nothing).
static bool finish(const SNAPSHOT_T *snapshot) {
    latest = snapshot;
    streams_end();
    int64_t end = clock_now_ms() + FINISH_MS;
    while (streams_left() && clock_now_ms() < end)
        (void)wait_for(50, false);
    // The table of outputs takes the daemon's sockets out of the wait as
    // soon as this returns, before any other wait.
    (void)MHD_quiesce_daemon(daemon_of_ours);
    MHD_stop_daemon(daemon_of_ours);
    daemon_of_ours = NULL;
    guard_end();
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
