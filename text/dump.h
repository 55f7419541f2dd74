// The packet dump: every field of a valid packet on its own console line,
// each line also an entry of the activity log.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "link/packet.h"

// print - expands pattern into buffer and writes the text to standard output
//         as it is (as data, never as a format)
// dump  - the sixteen field lines of record, stamped time in the log
void print(char *buffer, size_t size, const char *pattern, int64_t time, const QUELLBEAM_T *record);
void dump(char *buffer, size_t size, int64_t time, const QUELLBEAM_T *record);
