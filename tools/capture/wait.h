// The programs' one wait: standard input and the sockets of every source
// (the MQTT links, the HTTP server), all at once, so that each is served
// while the others are idle. Before the wait each source gives its sockets
// and the time by which it must be served, and after it each is served,
// whatever woke the wait: a new concern with sockets is a new source, never
// a new loop. The system's wait is platform/streams.h's
// wait_input_and_sockets.
//
// Sources are served in the order they were added. A gather or a serve
// neither adds nor removes a source, nor waits.
#pragma once

#include "platform/streams.h"

enum {
    MOST_WAIT_SOURCES = 8,
    // As many as the platform's wait takes: the HTTP server's 512 at most
    // and the links'.
    MOST_WAIT_SOCKETS = 520,
};

// A source of the wait: a concern that has sockets to wait for or a time by
// which it must be served.
struct WAIT_SOURCE_T {
    // Its sockets into sockets, at most room of them; their count. May
    // shorten *timeout_ms (negative: none yet).
    int (*gather)(void *context, WAIT_SOCKET_T *sockets, int room, int *timeout_ms);
    // After every wait, whatever woke it.
    void (*serve)(void *context);
    void *context;
};

// wait_add    - source waited for and served from the next wait on; false
//               when MOST_WAIT_SOURCES are in already
// wait_remove - source, the same pointer as added, no longer waited for
//               nor served; nothing when it is not in
// wait_for    - waits at most timeout_ms (a negative one for good, or until
//               a source's time) for standard input, when input is true,
//               and for every source's sockets, then serves every source:
//               1 when standard input has bytes or its end, 0 otherwise,
//               -1 with errno set when the wait failed or a signal came
//               (EINTR), errno kept through the serving
bool wait_add(const WAIT_SOURCE_T *source);
void wait_remove(const WAIT_SOURCE_T *source);
int wait_for(int timeout_ms, bool input);
