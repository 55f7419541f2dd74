// The end of a burst: once valid packets have been followed by interval
// quiet seconds, one notification for the burst.
#pragma once

#include <stdint.h>

#include "app/monitor.h"

// notify - called at every read time-out with the time read before that read
void notify(MONITOR_T *monitor, int64_t now);
