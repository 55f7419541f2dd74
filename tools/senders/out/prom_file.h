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

#include "tools/senders/out/output.h"

enum { PROM_SECONDS = 10 };

// prom_output - writes at its ticks when due, and at its finish; a finish
//               that cannot write is said, and fails
extern const OUTPUT_T prom_output;
