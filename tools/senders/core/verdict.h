// What a sender's summary says to a person, in the words that the table,
// the live view, the page and the report all use, so that no form words a
// sender's trouble its own way: its state with the flags that the state
// does not say already, since when, the battery's forecast; and whether a
// capture ends long before the clock, so that its senders' states are old.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/senders/core/snapshot.h"

enum {
    VERDICT_SIZE = 32,    // "silent, low, weak link" and its zero
    SHORT_TIME_SIZE = 24, // "31 Dec 18:29"
    FORECAST_SIZE = 32,   // "low in 12 d"
    SPAN_TEXT_SIZE = 48,  // "2 d 3 h"
    // A capture is old when it ends more than this, and more than the
    // longest silence that makes any of its senders silent, before the
    // clock: by then every sender would have been heard again, or been told
    // silent, had the receiver still been listening. An hour, since a
    // sender of the monitor reports every few minutes, and a receiver that
    // stopped for less is more likely restarted than dead.
    OLD_CAPTURE_SECONDS = 3600,
};

// verdict       - the state's own name ("ok", "silent", "low", "weak"), then
//                 ", low" and ", weak link" for the flags that it does not
//                 say: "silent, low", "silent, weak link", "low, weak link";
//                 of a retired sender, "retired" whatever its state
// state_class   - the state's name, or "retired": the class of its row and
//                 section on the page and in the report
// owner_name    - the name that the senders file gives it into text; false,
//                 and "", for none
// owner_place   - the same of its place
// text_width    - the columns that text takes on a terminal: its
//                 characters (UTF-8), not its bytes
// short_time    - time as "31 Dec 18:29" in the local time; "-" for 0
// forecast_text - "low in 7 d" (whole days), "low in <1 d"; "-" without a
//                 forecast, or for a sender that is low already
// span_text     - seconds as "2 d 3 h", "5 h 7 min", "12 min 5 s", "40 s"
// capture_behind - how long before clock the senders' latest packet is,
//                 when that makes the capture old (OLD_CAPTURE_SECONDS);
//                 0 when it does not
void verdict(const SUMMARY_T *summary, char *text, size_t size);
const char *state_class(const SUMMARY_T *summary);
bool owner_name(const SUMMARY_T *summary, char *text, size_t size);
bool owner_place(const SUMMARY_T *summary, char *text, size_t size);
int text_width(const char *text);
void short_time(char *text, size_t size, int64_t time);
void forecast_text(const SUMMARY_T *summary, char *text, size_t size);
void span_text(char *text, size_t size, int64_t seconds);
int64_t capture_behind(const SNAPSHOT_T *snapshot, int64_t clock);
