// quellbeam-senders -http: a live page of the senders, served by
// libmicrohttpd from the program's own loop (http_server.cpp and
// http_streams.cpp alone know the library). The daemon's sockets are a
// source of the program's one wait (tools/capture/wait.h), beside standard
// input and the MQTT links, and are served after every wait: one thread,
// nothing locked, and a slow or stuck client never holds up the reading.
//
// Routes (GET and HEAD; any other method 405, any other path 404):
// - /             the page (http_page.h), its script and its style
// - /events       Server-Sent Events: a "sender" event for each sender that
//                 was heard or changed state (its -json object and its last
//                 day's columns), an "order" event with the RIDs in the live
//                 view's order when that changes, and a comment every 15 s.
//                 Each stream only keeps where it stands (a generation per
//                 sender), never a queue: one that does not read costs
//                 nothing more as packets come
// - /senders.json the bytes of the -json form at the moment of the request
// - /metrics      the Prometheus text of metrics.h at the moment of the
//                 request
//
// An address other than the loopback's needs -http-token: each request then
// carries the secret as "Authorization: Bearer" or as ?token=, or gets 401.
// Without it a request must name the loopback as its Host, or gets 421. A
// request's head comes whole within 10 s of its connection's start, or the
// connection is closed, and one address holds 32 connections at most
// (http_guard.h). Nothing served changes anything.
//
// A build without the library has http_none.cpp in place of those two: -http
// then fails with a message that says so.
#pragma once

#include "tools/senders/out/output.h"

// http_output - opens the server at its start (false, said, when it cannot
//               be, or must not be); its sockets in the wait; a packet
//               heard and the states that a tick changed go to the
//               streams, with their keep-alive; its finish ends every
//               stream and closes the server
// HTTP_NOTICE - the library's copyright and licence for the usage text, ""
//               in a build without it
extern const OUTPUT_T http_output;
extern const char HTTP_NOTICE[];
