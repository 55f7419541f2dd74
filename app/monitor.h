// The receive loop's state, owned by the loop for the whole run and read by
// the notification at the end of each burst.
#pragma once

#include <stdint.h>

#include "app/options.h"
#include "link/framing.h"
#include "link/packet.h"

enum { TEXT_SIZE = 1024 };

struct MONITOR_T {
    const OPTIONS_T *options;
    FRAME_T frame;           // the line being received
    QUELLBEAM_T last_packet; // the last packet that passed the checksum
    int64_t last_time;       // when it came; 0 while no burst is open
    char text[TEXT_SIZE];    // every expansion of a template lands here
};
