// The receive loop: reads the port, frames lines, echoes each, reports bad
// ones, keeps the last valid packet and counts valid packets. Every
// one-second time-out of the port calls notify.
#pragma once

#include <stdint.h>

#include "app/monitor.h"
#include "link/port.h"

// monitor_start - the state at the start: waiting for a colon, no burst open
// take_byte     - handles one byte that arrived at time now
// take_bytes    - handles count bytes that one read brought at time now
// receive       - runs until a read of the port fails, reported on the console,
//                 and returns 0; or until a stop signal came, whose number it
//                 returns once every byte read has been handled and written out
void monitor_start(MONITOR_T *monitor, const OPTIONS_T *options);
void take_byte(MONITOR_T *monitor, unsigned char byte, int64_t now);
void take_bytes(MONITOR_T *monitor, const unsigned char *bytes, int count, int64_t now);
int receive(MONITOR_T *monitor, PORT_T *port);
