// The table of every output (output.h), in the order in which they start,
// are handed what happens, and finish: -state, -prom, -mqtt, -http,
// -shell, then the chosen form. That order keeps what each needs of the
// others: the state is restored before anything else looks at the fleet,
// and saved before the report's second reading; MQTT starts before HTTP;
// the form takes the terminal last and gives it back last.
#pragma once

#include "tools/senders/out/output.h"

// outputs_start  - starts every output that the options ask for, in the
//                  table's order: 0, or the status of the first that could
//                  not start, after which none more is started
// outputs_heard  - heard of every output started
// outputs_event  - event of every output started
// outputs_tick   - tick of every output started
// outputs_finish - finish of every output started, in order; false when
//                  one of them could not
// outputs_note   - a line of the program's own, to the form
// outputs_failed - a failure of the monitor's, to the form
int outputs_start(const SENDERS_OPTIONS_T *options, FLEET_T *fleet);
// outputs_start_from - outputs_start of another table, of count outputs,
//                      for a test of what an output is handed
int outputs_start_from(const OUTPUT_T *const *table, int count, const SENDERS_OPTIONS_T *options,
                       FLEET_T *fleet);
void outputs_heard(const SNAPSHOT_T *snapshot, int place);
void outputs_event(const SNAPSHOT_T *snapshot, const EVENT_T *event);
void outputs_tick(const SNAPSHOT_T *snapshot);
bool outputs_finish(const SNAPSHOT_T *snapshot);
void outputs_note(const char *line);
void outputs_failed(const char *line);
