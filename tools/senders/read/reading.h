// The reading loops of quellbeam-senders, which take every line of the
// input into the fleet (input.h); of a live input they hand what happens to
// the outputs (out/outputs.h): what those show is their business. The
// files are read in files.cpp, a live input in stream.cpp.
//
// Files are read as one stream in the order of their times: each file is
// taken to be in time order, and the files are merged by the times of their
// lines, as they are read, so that rotated logs named in any order and the
// logs of two receivers of the same senders meet as they were heard. A line
// without a time keeps its place after the line before it in its file. At
// most MAX_MERGED files are open at once; of more, a file joins the merge
// when an open one ends, so that files beyond those must follow the earlier
// ones in time, as a pattern of daily files names them (one message when one
// goes back). "Now" is then the latest packet's time. A time more than a day
// after the clock is a stray stamp, passed over with one message, from files
// and standard input alike; the report's second reading keeps the first's
// limit, so that it sees the same stream.
//
// Standard input is read as it comes, and so are the records of a
// subscription (-subscribe), each message a line, and "now" is the clock:
// once a second, and at once after a change of the terminal's size, the
// loop takes one snapshot of the senders, finds the events in it and hands
// both to every output, whether a line came or not; a packet kept between
// two ticks updates its own sender in the snapshot and goes to the outputs
// at once. In between the loop waits without using the processor, in the
// program's one wait (tools/capture/wait.h). Files,
// standard input and a subscription are read by the same capture reader
// (tools/capture/input.h).
//
// A live input whose first line with a time is more than a minute behind
// the clock begins with a backlog (a log followed from its start, a
// history piped in, a pipe held up): its lines are taken as they come and
// every output gets its ticks, but the snapshot says it is replaying
// (SNAPSHOT_T.replaying), no event is found and MQTT holds what it would
// publish, since the ages against the clock are not yet the senders' own.
// The tick after a line within the minute, after REPLAY_IDLE_TICKS ticks
// without a line, or at the end of the input judges every sender once, as
// a packet of each heard then would be judged, then the silences; MQTT
// then publishes every sender once. A stop before that judges nothing:
// -state keeps what was said, and the next run says the rest. After it,
// every line is judged as it comes, one behind the clock too, as from a
// receiver whose clock is behind, which must not hold every sender's
// events.
#pragma once

#include <stdint.h>

#include "tools/senders/core/snapshot.h"
#include "tools/senders/options.h"
#include "tools/senders/read/input.h"

enum { MAX_MERGED = 64 };

struct READING_T {
    FLEET_T *fleet;
    const SENDERS_OPTIONS_T *options;
    SNAPSHOT_T *snapshot; // of the fleet, taken at every tick of a live input
    int64_t now;          // at the end of the input
};

// read_files          - reads the files of the options; false when one could
//                       not be opened or read, which costs only that file
//                       and one message on standard error
// read_standard_input - reads standard input to its end: 0; -1 when it could
//                       not be read, or the MQTT broker refused the login
//                       (said on standard error); or the stop signal that
//                       ended it
// read_subscription   - reads the records of the subscription of the
//                       options until a stop signal, which it returns; -1
//                       when the link cannot be opened or its login was
//                       refused (said on standard error)
// read_files_again    - reads the files once more, into reading's fleet, for
//                       a form that needs two looks (the report), and calls
//                       look after every line with the sender of a packet
//                       kept, or NULL; says nothing of a file that fails,
//                       which read_files has said
// files_opened        - how many of the files the first reading could open
bool read_files(READING_T *reading);
int read_standard_input(READING_T *reading);
int read_subscription(READING_T *reading);
void read_files_again(READING_T *reading,
                      void (*look)(const FLEET_INPUT_T *input, const SENDER_T *sender));
int files_opened(void);
