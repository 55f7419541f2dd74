// The state of quellbeam-senders kept in a file across its runs (-state):
// every sender with everything that SENDER_T keeps (its battery's trend
// as the buckets of its last week that hold packets), what the alerts knew
// of it and its last day (history.h: only the columns that hold packets),
// and the totals, so that a run goes on where the last one ended.
//
// The file is text: a first line with the format's version,
// STATE_HEAD ("quellbeam-senders state 1"), then one JSON object a line for
// each sender in the order first heard, then one for the totals, each line
// ended by a LF. Every number written is a whole one. A file is taken whole or not
// at all: a field missing, one unknown, a value out of its range, a RID
// twice or a line cut short makes it no state file. Only the fields added
// since the format began may be missing, so that an earlier run's file
// still loads: a sender's judgements low and weak, whether weak was said,
// its history, and since when it was low, weak, heard, well, in its latest
// transmission and on its battery, the new battery said, and its trend;
// those times are then taken from its packets (rhythm_restored), and its
// trend begins anew. The sums of a trend over the whole capture, which
// those files hold, are read and not used: the trend is of a window now.
//
// A save never leaves half a file: the state goes into a new file beside
// the old one (whole_file.h), to the disk, and is then moved over it, so
// that a crash at any moment leaves the old state or the new one. Built
// with RapidJSON only; without it nothing is read or saved, and said so.
//
// Its fields are one table (state_fields.h) for the writer
// (state_write.cpp, state_save) and the reader (state_read.cpp, state_parse
// and state_load, which read each line with state_line.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/senders/core/fleet.h"

extern const char STATE_HEAD[];

enum STATE_READ { STATE_READ_OK, STATE_MISSING, STATE_UNREADABLE, STATE_NO_STATE };

// state_parse - the state in text, of length bytes, which it changes, into
//               fleet (begun by fleet_start), its senders with their marks
//               and histories; false when text is no state file, why in why
//               (of size bytes), and fleet then begun anew
// state_load  - reads the file at path and parses it: STATE_MISSING when
//               nothing is there, STATE_UNREADABLE when it cannot be read
//               or is not a regular file (a symbolic link, a folder, a
//               FIFO: why), STATE_NO_STATE when it is no state file (why)
// state_save  - replaces the file at path by the state of fleet; false when
//               it could not, why in why, the old file as it was
bool state_parse(char *text, size_t length, FLEET_T *fleet, char *why, size_t size);
STATE_READ state_load(const char *path, FLEET_T *fleet, char *why, size_t size);
bool state_save(const char *path, const FLEET_T *fleet, char *why, size_t size);
