// What -http's server asks of a client before it answers, apart from the
// library (http_server.cpp hands it what libmicrohttpd tells): the token
// of -http-token, as "Authorization: Bearer" or as ?token=, compared in
// constant time, the wrong ones counted and said once a minute at most; the
// Host that a request must name without the token, the loopback's, so that
// a web page of another name that resolves to this machine reads nothing;
// and a deadline for every request's head: the library's idle time-out
// restarts with every byte, and a client that sends one now and then would
// hold its connection for ever. Past the deadline the connection is shut
// (platform/sockets.h), and the library closes it.
#pragma once

#include <stdint.h>

enum {
    HEAD_MS = 10000,     // a request's head, whole, from the connection's start or the last answer
    SHORTEST_TOKEN = 16, // a secret that guessing at full speed does not find
};

// guard_token_read - the secret, the first line of the file at path, of
//                    SHORTEST_TOKEN bytes or more (false, said, when not)
// guard_authorised - whether a request carries the secret, as authorization
//                    (its Authorization header) or as query (its ?token=),
//                    each NULL when it has none; always without a secret.
//                    One that carries another is counted at now (ms)
// guard_host       - whether a request for host (its Host header, NULL
//                    without) is answered: with a secret any, without one a
//                    name of the loopback, with a port or without
// guard_opened     - a connection of socket started at now (ms)
// guard_answered   - the connection's request came whole: no deadline
// guard_done       - its answer is out: the next head is due HEAD_MS after now
// guard_closed     - the connection is gone
// guard_next_ms    - the time from now to the next deadline; -1 without one
// guard_enforce    - every connection past its deadline shut, and the count of
//                    wrong secrets said once its minute is over
// guard_end        - the count of wrong secrets said, if any
bool guard_token_read(const char *path);
bool guard_authorised(const char *authorization, const char *query, int64_t now);
bool guard_host(const char *host);
void guard_opened(const void *connection, int socket, int64_t now);
void guard_answered(const void *connection);
void guard_done(const void *connection, int64_t now);
void guard_closed(const void *connection);
int guard_next_ms(int64_t now);
void guard_enforce(int64_t now);
void guard_end(void);
