// A sender's battery over its last week (fleet.h's TREND_T): each packet's
// PWR into the bucket of its time, and from the buckets the least-squares
// line of the packets of a window, with how well it fits, exactly as from
// the packets themselves.
#pragma once

#include <stdint.h>

#include "tools/senders/core/fleet.h"

// A line fitted to packets: its slope in mV a second, its standard error,
// the packets' count and the start of the earliest bucket of them.
struct FIT_T {
    bool fitted; // two packets at different times at least
    double slope, slope_error;
    double at_latest; // the line's PWR at latest
    int64_t packets, earliest;
};

// trend_record - the PWR of a packet heard at time into trend; a packet of
//                a bucket older than the ring's is not kept
// trend_fit    - the line of the packets of the buckets that end after
//                from, of those at or before latest
// trend_place  - the place in the ring of the bucket that starts at start
void trend_record(TREND_T *trend, int64_t time, uint16_t pwr);
void trend_fit(const TREND_T *trend, int64_t from, int64_t latest, FIT_T *fit);
int trend_place(int64_t start);
