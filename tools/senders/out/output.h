// What leaves quellbeam-senders, each kind in a file of its own behind one
// table of these functions (outputs.h), which the reading loop walks
// without knowing what it feeds: the state file (-state), the Prometheus
// file (-prom), MQTT (-mqtt), the page (-http), the commands (-shell), and
// the form that shows the senders on standard output (form/form.h), of
// which exactly one is chosen.
//
// Every one is handed the same snapshot (core/snapshot.h), taken once a
// tick, and the same events (core/events.h), found once; none derives the
// senders' state for itself. A function that an output has no use for is
// NULL.
#pragma once

#include "tools/capture/wait.h"
#include "tools/senders/core/events.h"
#include "tools/senders/core/snapshot.h"
#include "tools/senders/options.h"

// wanted - whether the options ask for it
// start  - readies it, after the fleet began and before anything is read;
//          false when it cannot be, which it has said: the program then
//          ends with status refusal
// heard  - after a packet of the sender at place was kept, from a live
//          input
// event  - each event, from a live input
// tick   - once a second while a live input streams, and at once after a
//          change of the terminal's size
// finish - at the end, with the senders as they were then; false when what
//          it owes could not be done, which it has said (status 2)
// source - its sockets and time-outs in the program's one wait, from its
//          start to its finish; NULL for none
// note   - a form's: a line of the program's own, such as a command's
//          result
// failed - a form's: a line of the monitor's own from standard input that
//          tells of a call that failed, "[time] [ERROR] open(...): ...", as
//          it came
struct OUTPUT_T {
    bool (*wanted)(const SENDERS_OPTIONS_T *options);
    bool (*start)(const SENDERS_OPTIONS_T *options, FLEET_T *fleet);
    int refusal;
    void (*heard)(const SNAPSHOT_T *snapshot, int place);
    void (*event)(const SNAPSHOT_T *snapshot, const EVENT_T *event);
    void (*tick)(const SNAPSHOT_T *snapshot);
    bool (*finish)(const SNAPSHOT_T *snapshot);
    const WAIT_SOURCE_T *source;
    void (*note)(const char *line);
    void (*failed)(const char *line);
};

// The status of an output that cannot start, and of a form that cannot be
// shown where the options ask (the usage's).
enum { OUTPUT_REFUSED = 2, FORM_REFUSED = 1 };
