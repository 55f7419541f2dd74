// -state path: the fleet and what the events knew of it, restored from the
// state file at the start and saved into it while the program runs
// (state_file.h).
//
// A missing file is a first run: nothing is said. A file that is no state
// file (of another version, cut short, corrupted, or never one) is said in
// one line on standard error and moved aside to path.bad, never deleted,
// and the program starts with no senders. What cannot be read (a symbolic
// link, a folder, a FIFO, a file the system refuses) is said and left as it
// is, and the program does not start; nor does it while another holds the
// state (.NAME.lock beside it, whole_hold). The new files of saves killed
// in earlier runs are removed first (whole_clear). Senders saved as heard
// more than FUTURE_SECONDS after the clock's time, by a clock that ran
// ahead, are said in one line and taken as heard now (fleet_pull_back). While the input streams,
// the state is saved at every tick at which a sender's state changed, a sender came or an event was
// found, and otherwise at most every SAVE_SECONDS when anything was read; at the end, once more. A
// state that cannot be saved is said once, until a save succeeds again, and the reading goes on.
#pragma once

#include "tools/senders/out/output.h"

enum { SAVE_SECONDS = 60, FUTURE_SECONDS = 60 };

// state_output - its start restores the fleet, begun by fleet_start; its
//                ticks save when due, and its finish saves
extern const OUTPUT_T state_output;
