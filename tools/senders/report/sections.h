// The report's section of each sender: what the table says of it as a
// sentence, its battery with the -low line, its link, its packets, and its
// AD readings where they change, or their steady values; its heading has
// the owner's name and place, so that the browser's find finds it by them.
// Every sender's
// link is on one scale, from the least to the greatest dBm of the capture.
#pragma once

#include <stdint.h>

#include "tools/senders/core/fleet.h"
#include "tools/senders/report/series.h"

// put_senders - the sections of count senders (count > 0) in the order of
//               their summaries, a battery low below low_mv; the retired,
//               which come last, under a heading of their own
void put_senders(const SERIES_T *series, const SUMMARY_T *summaries, int count, int32_t low_mv);
