// The report's section of each sender: what the table says of it as a
// sentence, its battery with the -low line, its link, its packets, and its
// AD readings where they change, or their steady values.
#pragma once

#include <stdint.h>

#include "tools/senders/fleet.h"
#include "tools/senders/report/series.h"

// put_sender - the section of the sender of summary, whose battery is low
//              below low_mv
void put_sender(const SERIES_T *series, const SUMMARY_T *summary, int32_t low_mv);
