// The report's tables: the totals of the capture, and the senders table,
// a row for each sender with the values of the JSON form but the flags low
// and weak and their times, which its state says in words with its causes
// (core/verdict.h) and its section tells; the state its class ("retired"
// of a retired sender, in grey) and its RID a link to its section. The
// owner's name and place follow the RID where a sender has them.
#pragma once

#include <stddef.h>

#include "tools/senders/core/fleet.h"

// value_of   - a value of a sender by its JSON name, as the table form shows
//              it, "-" where not known yet
// put_value  - writes that value
// put_totals - the totals table of a fleet
// put_table  - the senders table of count summaries, in their order
void value_of(const SUMMARY_T *summary, const char *name, char *cell, size_t size);
void put_value(const SUMMARY_T *summary, const char *name);
void put_totals(const FLEET_T *fleet);
void put_table(const SUMMARY_T *summaries, int count);
