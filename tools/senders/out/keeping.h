// -state path: the fleet and what the alerts knew of it, restored from the
// state file at the start and saved into it while the program runs
// (state_file.h).
//
// A missing file is a first run: nothing is said. A file that is no state
// file (of another version, cut short, corrupted, or never one) is said in
// one line on standard error and moved aside to path.bad, never deleted,
// and the program starts with no senders. While the input streams, the
// state is saved at every tick at which a sender's state changed or a
// sender came, and otherwise at most every SAVE_SECONDS when anything was
// read; at the end, once more. A state that cannot be saved is said once,
// until a save succeeds again, and the reading goes on.
#pragma once

#include "tools/senders/core/fleet.h"
#include "tools/senders/form/form.h"
#include "tools/senders/options.h"

enum { SAVE_SECONDS = 60 };

// keeping_start  - restores the fleet, begun by fleet_start, from the state
//                  file of options, when they name one
// keeping_tick   - once a second, while the input streams: saves when due
// keeping_finish - at the end: saves the state of view
void keeping_start(const SENDERS_OPTIONS_T *options, FLEET_T *fleet);
void keeping_tick(const VIEW_T *view);
void keeping_finish(const VIEW_T *view);
