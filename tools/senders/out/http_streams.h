// The Server-Sent Events of -http's /events on libmicrohttpd, for
// http_server.cpp, which owns the daemon: a "sender" event for each sender
// heard or of another state (its -json object and its last day's columns),
// an "order" event with the RIDs in the live view's order when that
// changes, and a comment every 15 s.
//
// Generations, not queues: every change takes the next number of one count,
// and each stream only keeps where it stands, the number up to which it
// has sent; it sends the senders whose change is past that, then the order,
// as the library has room. A stream that does not read costs nothing more
// as packets come. One with nothing to send is suspended (no time-out
// counts meanwhile) until a change or its keep-alive wakes it.
#pragma once

#include <stdint.h>

#include "tools/senders/core/snapshot.h"

struct MHD_Connection;
struct MHD_Response;

// A stream for every connection that the server takes.
enum { MOST_STREAMS = 200 };

// streams_start - before the daemon starts: every sender is news to a
//                 stream's first scan, and the first keep-alive is due 15 s
//                 after now (seconds since 1970)
// streams_full  - whether every stream is taken
// stream_answer - a stream of connection's, as the response that the
//                 server queues, which frees it when the library is done
//                 with it; NULL when every stream is taken or the
//                 library made none
// streams_heard - a packet of the sender at place was kept: its event, of
//                 snapshot, for every stream
// streams_tick  - the senders that the tick changed and the order, of
//                 snapshot, for every stream, and the keep-alive when due
// streams_end   - every stream to end once the event it has begun is out
// streams_left  - whether a stream is still open
void streams_start(int64_t now);
bool streams_full(void);
MHD_Response *stream_answer(MHD_Connection *connection);
void streams_heard(const SNAPSHOT_T *snapshot, int place);
void streams_tick(const SNAPSHOT_T *snapshot);
void streams_end(void);
bool streams_left(void);
