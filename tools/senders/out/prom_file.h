// -prom path: the senders in Prometheus' text format (metrics.h) in a file,
// for the textfile collector of node-exporter (a *.prom file in its
// directory) or of windows_exporter (its textfile_inputs), which read the
// same file.
//
// The file is written while the input streams, at the first tick and then
// every PROM_SECONDS, and at the end once more. It is replaced whole
// (whole_file.h): the text goes into a new file beside it, to the disk,
// and is then moved over it, so that a collector reads the old text or the
// new, never half, also after a crash. A file that cannot be written is
// said once, until a write succeeds again, and the reading goes on.
#pragma once

#include "tools/senders/form/form.h"
#include "tools/senders/options.h"

enum { PROM_SECONDS = 10 };

// prom_start  - takes the file of options, when they name one
// prom_tick   - once a second, while the input streams: writes when due
// prom_finish - at the end: writes the text of view; false when it could
//               not, which it has said on standard error
void prom_start(const SENDERS_OPTIONS_T *options);
void prom_tick(const VIEW_T *view);
bool prom_finish(const VIEW_T *view);
