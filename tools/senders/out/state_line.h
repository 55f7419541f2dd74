// One line of the state file (state_file.h) read into the record of its
// fields (state_fields.h) through the events of RapidJSON's reader: each
// value in its field's range, no field twice, none unknown, and the rings
// and arrays no longer than theirs. For files built with RapidJSON only;
// only state_line.cpp includes the library's reader.
#pragma once

#include <stddef.h>

#include "tools/senders/out/state_fields.h"

// parse_state_line - line, of length bytes and ended by its zero, which it
//                    changes, into base, the record of fields: false unless
//                    it holds a whole object with every field required
bool parse_state_line(char *line, size_t length, const LINE_FIELDS_T *fields, void *base);
