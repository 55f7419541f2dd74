// The owner's senders file (-senders-file, senders_file.h) over the whole
// run: read before anything else, and, while a live input is read, read
// again at the tick after SIGHUP asked for it or after the file was
// written (its time and size, one look a tick: the way on Windows, which
// has no SIGHUP). A new file that is right replaces the rules whole, and
// every sender is judged and summed up anew at that tick; one that is
// faulty is said with its line, and the rules stay as they were. Files
// read to their end are not watched: their run is over within it.
#pragma once

#include "tools/senders/core/fleet.h"
#include "tools/senders/options.h"

// rules_start - the file of options, if any, into the rules that
//               options->limits then points at; false when it cannot be
//               read or is faulty, said with its line
// rules_watch - from now on SIGHUP reads the file again, and no longer
//               ends the program; nothing without a file
// rules_tick  - at a tick of the live input: the file read again if it was
//               asked for or written since, and fleet judged by the new
//               rules (fleet_rules_changed); whether they were replaced
bool rules_start(SENDERS_OPTIONS_T *options);
void rules_watch(void);
bool rules_tick(FLEET_T *fleet);
