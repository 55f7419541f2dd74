// A day of a fleet's history as the monitor wrote it, ending well before the
// clock, for the tests of a live input that begins with a backlog: a log
// followed from its start, or piped in whole.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "harness.h"

// The senders of the day: two well, one on a low battery, one that stopped
// hours before the end, and one more joining at each later quarter of it.
const uint32_t WELL = 0x81B00001, LOW = 0x81B00002, STOPPED = 0x81B00003;
const std::vector<uint32_t> JOINING = {0x81B00004, 0x81B00005, 0x81B00006};

struct HISTORY_T {
    int64_t end;                    // the time of the last packets
    int64_t stopped_last;           // the last packet of STOPPED
    std::vector<std::string> parts; // the lines of each quarter of the day
    std::vector<size_t> lines;      // how many lines up to the end of each part
};

// day_of_history - a packet of every sender every 10 minutes, for the day
//                  up to end
// whole          - all its lines
// put_slowly     - writes the parts to the program's standard input, each
//                  once the tick after the one before has passed: its
//                  -state file at state holds the lines so far, which it
//                  saves at the tick after a sender came; false when it
//                  did not within 10 s
HISTORY_T day_of_history(int64_t end);
std::string whole(const HISTORY_T &history);
bool put_slowly(RUN_T &run, const HISTORY_T &history, const std::string &state);
