// A line of any input taken into the fleet (input.h), and the messages that
// what it held calls for, each said once: senders beyond those kept, times
// from the future, JSON records refused. Shared by the reading of files
// and of a live input, which each read their lines their own way.
#pragma once

#include "tools/senders/read/input.h"
#include "tools/senders/read/reading.h"

// No capture comes from the future: a time more than a day after the clock
// (a day covers any zone's offset and a clock set wrong by hours) is a
// stray stamp, and passed over.
static const int64_t HORIZON_SECONDS = 86400;

// take_start   - begins the input of reading's fleet, taking only the
//                senders of its options, passing over times after horizon;
//                quiet for a reading whose messages the first one said
// take_read    - what read holds into the fleet and the sender's history;
//                the sender of a packet kept, or NULL
// taken_input  - the input as the lines so far made it
void take_start(const READING_T *reading, int64_t horizon, bool quiet);
SENDER_T *take_read_line(const LINE_READ_T *read);
FLEET_INPUT_T *taken_input(void);
