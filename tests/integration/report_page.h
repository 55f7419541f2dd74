// The HTML report of quellbeam-senders read back by the tests, from the
// markup that the program writes: the rows of its senders table, and for
// the whole capture and each sender's section its charts, with their time
// ticks, plot areas and series. A series' path is read into its points in
// the series' own units (the column or bar on x, the value on y), and its
// transform into the scales that place them on the page.
#pragma once

#include <map>
#include <string>
#include <vector>

struct PAGE_POINT_T {
    double x, y;
};

struct PAGE_PLOT_T {
    double x, y, width, height; // in the chart's viewBox
    long long low, high;        // of the values
    std::string label;
};

struct PAGE_SERIES_T {
    std::string name;      // its path's class
    double tx, ty, sx, sy; // a point at (tx + sx x, ty + sy y) in the viewBox
    long long columns = 0; // data-columns of a line, or
    long long bar = 0;     // data-bar of bars: seconds
    std::vector<std::vector<PAGE_POINT_T>> lines; // a line for each M
    PAGE_PLOT_T plot;                             // the plot area before it
};

struct PAGE_TICK_T {
    double x;
    std::string label, context, offset; // offset: where the capture's offset is new
};

struct PAGE_CHART_T {
    std::string kind, unit, caption;
    long long start = 0, span = 0, offset = 0;
    std::vector<PAGE_TICK_T> ticks;
    std::vector<PAGE_PLOT_T> plots;
    std::vector<PAGE_SERIES_T> series;
};

struct PAGE_SECTION_T {
    std::string rid, state, text;               // text: the markup between the charts
    std::map<std::string, PAGE_CHART_T> charts; // by kind
};

struct REPORT_PAGE_T {
    std::vector<std::string> head;               // of the senders table
    std::vector<std::vector<std::string>> rows;  // its cells, as text
    std::vector<std::string> row_states;         // each row's class
    std::map<std::string, PAGE_CHART_T> capture; // the whole capture's charts
    std::vector<PAGE_SECTION_T> senders;
};

// read_report - the report of html
// attribute   - the value of name in the start tag tag, "" when it has none
// unescaped   - text with the entities of the report replaced
// bars_of     - the counts of count bars of a series' path "M0 0H..V..H..",
//               from its level runs; -1 for a bar that it leaves out
REPORT_PAGE_T read_report(const std::string &html);
std::string attribute(const std::string &tag, const std::string &name);
std::string unescaped(const std::string &text);
std::vector<long long> bars_of(const PAGE_SERIES_T &series, long long count);
