// The style sheet and the script of the report, written into its head and at
// its end, so that the page needs nothing from elsewhere.
//
// The style fits the charts to the width of the screen, one beside the other
// where there is room, with larger text on a phone; it keeps a chart on one
// page when printed. The script shows the time and value under the pointer;
// the page reads as well without it.
#pragma once

extern const char REPORT_STYLE[];
extern const char REPORT_SCRIPT[];
