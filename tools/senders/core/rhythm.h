// A sender's rhythm (fleet.h): its packets grouped into transmissions, the
// gaps between those, and the silence that makes it silent.
#pragma once

#include <stdint.h>

#include "tools/senders/core/fleet.h"

// rhythm_heard  - a packet of sender heard at time, after its latest
//                 (last_time still the one before): a gap, when it begins a
//                 transmission of its own, by the burst window of limits,
//                 and its interval and silence made again
// silence_limit - the silence after which it is silent, by the limits (a
//                 -silent set) or by its own rhythm
// rhythm_restored - of a sender restored from a saved state: its silence
//                 made from its gaps, and its latest transmission begun at
//                 its latest packet where the state did not say
void rhythm_heard(SENDER_T *sender, int64_t time, const LIMITS_T *limits);
int64_t silence_limit(const SENDER_T *sender, const LIMITS_T *limits);
void rhythm_restored(SENDER_T *sender);
