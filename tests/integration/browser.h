// Headless Chromium for the tests of the report, as a user's browser opens
// a file: a new empty profile for every run, none of the browser's own
// traffic, and --no-sandbox only where the tests run as root, which the
// browser needs there. Every run also goes through a proxy that refuses
// (nothing reaches the network) and logs the network's events, in which a
// request of the page, rather than of the browser itself, names the page's
// file:// site.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

struct BROWSED_T {
    RUN_T run;           // the browser's, with what it printed
    std::string network; // its log of the network's events
};

// browse          - opens the file at path in a window of width by height
//                   pixels, with what (--screenshot=..., --dump-dom,
//                   --print-to-pdf=...); the browser's run once it ended,
//                   or failed the test when it did not end
// page_requests   - the requests in a network log that the page made
BROWSED_T browse(const std::string &path, int width, int height,
                 const std::vector<std::string> &what);
size_t page_requests(const std::string &network);
