// Templates: text with placeholders of the form ${NAME}, filled from a
// packet record, the packet count and a time.
//
// Names are matched ignoring case; only their first 31 characters count; an
// unknown or empty name gives nothing. A "${" without a closing "}" drops the
// rest of the template. Values are never read again as template text. Every
// expansion by expand is also appended to the activity log, ACTIVITY_LOG in
// the current directory, as "[time] text\n".
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "link/packet.h"

#define ACTIVITY_LOG "quellbeam.txt"

// Every value fits in VALUE_SIZE bytes with its terminating zero.
enum { VALUE_SIZE = 32 };

// A placeholder beyond those of the packet, for a program that knows more
// than the packet tells (quellbeam-senders: the event and the age), or that
// gives the packet count or the time text another value (a sender's packets
// for PKT, where the monitor has its burst's); a field of the packet is
// always the packet's. Its value is at most VALUE_SIZE - 1 characters.
struct EXTRA_VALUE_T {
    const char *name;
    const char *value;
};

// expand - writes the expansion of pattern into buffer, at most size - 1
//          characters and terminated, logs it and returns its length. With
//          size 0 nothing is written anywhere and the result is 0. When cut
//          is given, it tells whether the expansion did not fit. The count
//          extras, when given, name further placeholders.
int expand(char *buffer, size_t size, const char *pattern, int64_t time, const QUELLBEAM_T *record,
           bool *cut = NULL, const EXTRA_VALUE_T *extras = NULL, size_t count = 0);

// expand_unlogged - expand without the log entry, for a caller whose entry
//                   has a time or a text of its own
// activity_log    - appends "[time] text\n" to the activity log, as expand
//                   does, text of length characters
int expand_unlogged(char *buffer, size_t size, const char *pattern, int64_t time,
                    const QUELLBEAM_T *record, bool *cut = NULL, const EXTRA_VALUE_T *extras = NULL,
                    size_t count = 0);
void activity_log(int64_t time, const char *text, size_t length);

// placeholder - writes the value of the placeholder name (matched as in a
//               template) into value, at most size - 1 characters, as expand
//               renders it but without a log entry; false and an empty text
//               for an unknown name. When number is given, it tells whether
//               the value is a decimal number rather than hex digits or time.
bool placeholder(char *value, size_t size, const char *name, int64_t time,
                 const QUELLBEAM_T *record, bool *number = NULL);
