// The steps of the live input's loop (stream.cpp), on their own for the
// benchmarks and tests that time or watch one of them: a line taken as the
// loop takes it, and a tick.
#pragma once

#include "tools/capture/line.h"
#include "tools/senders/read/reading.h"

// stream_begin - begins the live input of reading, as the loop does first
// stream_take  - a line of the live input: into the fleet, and a packet kept
//                to the snapshot, the events and the outputs
// stream_tick  - the tick at now: one snapshot, its events, every output;
//                the tick that ends a replay judges every sender first
void stream_begin(READING_T *reading);
void stream_take(READING_T *reading, const LINE_T *line);
void stream_tick(READING_T *reading, int64_t now);
