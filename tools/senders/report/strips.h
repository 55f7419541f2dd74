// The report's whole capture: the packets of every sender a bar, one strip
// each on one time axis, and the monitor's reports of faulty lines.
#pragma once

#include "tools/senders/core/fleet.h"
#include "tools/senders/report/series.h"

// put_capture - the section of the whole capture, a strip for each of count
//               summaries in their order
void put_capture(const SERIES_T *series, const SUMMARY_T *summaries, int count);
