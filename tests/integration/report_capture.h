// A capture for the tests of quellbeam-senders -html, and what went into
// it: three senders over two days in UTC, with a night in which none was
// heard and the monitor reported a faulty line every ten minutes; one sender
// whose battery dips once and whose AD1 reading changes, one low, one
// silent for the second day; and lines of noise that hold markup, quotes and
// an address on the network, none of which may reach the page.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "harness.h"
#include "senders_lines.h"

enum : int64_t {
    REPORT_T0 = 1798000000, // 2026-12-23 04:26:40 UTC
    NIGHT_BEGIN = REPORT_T0 + 20 * 3600,
    NIGHT_END = REPORT_T0 + 26 * 3600,
};

struct HEARD_T {
    int64_t time;
    TEST_PACKET_T packet;
};

struct REPORT_CAPTURE_T {
    std::string text;
    std::map<uint32_t, std::vector<HEARD_T>> senders; // by RID, each in time order
    std::vector<int64_t> reports; // the times of the monitor's reports of faulty lines
    int64_t end;                  // its latest time
};

// report_capture - the capture
// report_noise   - the texts of its noise, each of which the page must lack
// run_report     - quellbeam-senders with args in UTC, to its end
REPORT_CAPTURE_T report_capture();
std::vector<std::string> report_noise();
RUN_T run_report(const std::vector<std::string> &args);
