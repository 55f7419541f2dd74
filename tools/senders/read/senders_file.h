// The senders file of -senders-file: what the owner says of each sender, in
// TOML, a section a sender by its RID, every field optional:
//
//   [8100A3C1]
//   name = "Cellar freezer"   # shown beside the RID
//   place = "Cellar"          # Home Assistant's area, a label
//   silent = "10m"            # "90s", "2h", "1d", seconds, or "never"
//   low = 2300                # mV
//   weak = -92                # dBm
//   retired = true            # out of service
//
// Read by toml++ alone (Debian's libtomlplusplus-dev), into core/rules.h's
// RULES_T. A file is taken whole or not at all: a fault of its syntax, a
// section that is no RID of 8 hex digits or names a sender twice, a field
// unknown or of the wrong kind, a value out of its range, a name or place
// of more than 63 bytes or with a control character gets a message
// with the file's line and the reason, and the rules stay as they were. A
// RID that no sender has yet is fine: the sender may come.
#pragma once

#include <stddef.h>

#include "tools/senders/core/rules.h"

// senders_file_read - the rules of the file at path into rules; false when
//                     it cannot be read or is faulty, why in why (of size
//                     bytes, "path:line: reason"), rules as they were
// senders_text_read - the same of the file's text, of length bytes, named
//                     path in why
bool senders_file_read(const char *path, RULES_T *rules, char *why, size_t size);
bool senders_text_read(const char *text, size_t length, const char *path, RULES_T *rules, char *why,
                       size_t size);
