// What the POSIX files of the platform layer share among themselves.
#pragma once

#include <stdint.h>

// monotonic_ms - milliseconds of a clock that no change of the system's time
//                moves, for time-outs and deadlines
int64_t monotonic_ms(void);
