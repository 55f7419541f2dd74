// http_probe: libmicrohttpd on Windows in the external select mode, driven
// from a select() loop of its own, for the Wine tests. It listens on
// 127.0.0.1 at a port that the system picks and prints "listening PORT";
// every request is answered with TEXT, on connections kept open as the
// client likes, until a request for /stop has been answered: then the probe
// closes every connection and ends with 0. It ends with 1 when it cannot
// start the server, and with 2 when the loop fails.
//
// The build defines FD_SETSIZE (scripts/microhttpd-mingw says why): a
// Winsock fd_set holds FD_SETSIZE sockets, 64 by default, and the probe
// must serve more than that at once.
#include <stdio.h>
#include <string.h>

#include <microhttpd.h>

static const char TEXT[] = "quellbeam http_probe\n";
static const char STOPPING[] = "stopping\n";

struct PROBE_T {
    struct MHD_Response *text;
    struct MHD_Response *stopping;
    bool stop_requested; // the answer to /stop has gone out
};

// The markers of a request, set as its own value at the library's first
// call for it.
static int PLAIN_REQUEST, STOP_REQUEST;

static enum MHD_Result answer(void *context, struct MHD_Connection *connection, const char *url,
                              const char *method, const char *version, const char *upload,
                              size_t *upload_size, void **request) {
    (void)method;
    (void)version;
    (void)upload;
    (void)upload_size;
    PROBE_T *probe = (PROBE_T *)context;
    bool stop = strcmp(url, "/stop") == 0;
    // The first call comes with the headers alone; an answer queued then
    // would be sent with "Connection: close", the request's body unread.
    if (!*request) {
        *request = stop ? &STOP_REQUEST : &PLAIN_REQUEST;
        return MHD_YES;
    }
    return MHD_queue_response(connection, MHD_HTTP_OK, stop ? probe->stopping : probe->text);
}

// The probe stops once the answer to /stop has been sent whole.
static void completed(void *context, struct MHD_Connection *connection, void **request,
                      enum MHD_RequestTerminationCode how) {
    (void)connection;
    PROBE_T *probe = (PROBE_T *)context;
    if (*request == &STOP_REQUEST && how == MHD_REQUEST_TERMINATED_COMPLETED_OK)
        probe->stop_requested = true;
}

static struct MHD_Response *fixed_response(const char *text) {
    return MHD_create_response_from_buffer(strlen(text), (void *)text, MHD_RESPMEM_PERSISTENT);
}

// The sets hold every connection and the listening socket, with room to
// spare: MHD_get_fdset2 never finds a socket that does not fit.
static struct MHD_Daemon *start_server(PROBE_T *probe) {
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return MHD_start_daemon(MHD_USE_ERROR_LOG, 0, NULL, NULL, answer, probe, MHD_OPTION_SOCK_ADDR,
                            (struct sockaddr *)&address, MHD_OPTION_CONNECTION_LIMIT,
                            (unsigned)(FD_SETSIZE - 2), MHD_OPTION_NOTIFY_COMPLETED, completed,
                            probe, MHD_OPTION_END);
}

// One round of the loop: the library's sockets into the sets, select() with
// the library's time-out, the library's work on what is ready.
static bool serve_once(struct MHD_Daemon *server) {
    static fd_set reads, writes, errors;
    FD_ZERO(&reads);
    FD_ZERO(&writes);
    FD_ZERO(&errors);
    MHD_socket highest = MHD_INVALID_SOCKET;
    if (MHD_get_fdset2(server, &reads, &writes, &errors, &highest, FD_SETSIZE) != MHD_YES) {
        (void)fprintf(stderr, "http_probe: MHD_get_fdset2(): a socket did not fit\n");
        return false;
    }
    MHD_UNSIGNED_LONG_LONG timeout_ms = 0;
    struct timeval timeout = {};
    bool timed = MHD_get_timeout(server, &timeout_ms) == MHD_YES;
    timeout.tv_sec = (long)(timeout_ms / 1000);
    timeout.tv_usec = (long)(timeout_ms % 1000 * 1000);
    // The first argument is ignored by Winsock.
    if (select((int)highest + 1, &reads, &writes, &errors, timed ? &timeout : NULL) < 0) {
        (void)fprintf(stderr, "http_probe: select(): Winsock error %d\n", WSAGetLastError());
        return false;
    }
    if (MHD_run_from_select(server, &reads, &writes, &errors) != MHD_YES) {
        (void)fprintf(stderr, "http_probe: MHD_run_from_select() failed\n");
        return false;
    }
    return true;
}

int main(void) {
    static PROBE_T probe;
    probe.text = fixed_response(TEXT);
    probe.stopping = fixed_response(STOPPING);
    struct MHD_Daemon *server = start_server(&probe);
    if (!server) {
        (void)fprintf(stderr, "http_probe: MHD_start_daemon() failed\n");
        return 1;
    }
    const union MHD_DaemonInfo *info = MHD_get_daemon_info(server, MHD_DAEMON_INFO_BIND_PORT);
    (void)printf("listening %u\n", info ? (unsigned)info->port : 0u);
    (void)fflush(stdout);
    bool served = true;
    while (served && !probe.stop_requested)
        served = serve_once(server);
    MHD_stop_daemon(server);
    MHD_destroy_response(probe.text);
    MHD_destroy_response(probe.stopping);
    return served ? 0 : 2;
}
