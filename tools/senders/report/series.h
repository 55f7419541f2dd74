// The report's time series, made while the files are read a second time.
//
// The first reading made the fleet, so before the second begins the span of
// the capture and its senders are known, and the time axis, GRID_T, is fixed.
// Each packet of the second reading then falls into the place of its sender
// (its place in the fleet of that reading) in buffers of a fixed size,
// however many packets there are:
// - the levels, PWR, LQI and the four AD readings, into COLUMNS columns, one
//   for each pixel column of a plot, each of which keeps the first, least,
//   greatest and last value that fell into it and the times of its first and
//   last packet: so a plot of one point a pixel hides no dip, ends on the
//   last value, and shows a silence as a gap;
// - its packets into bars of a round number of seconds, an hour unless that
//   gives fewer than MIN_BARS or more than MAX_BARS, and the monitor's
//   reports of faulty lines into the same bars for the whole capture.
// - the offsets of the capture's local time from UTC, as its packets' times
//   were written, into the grid: where a packet's offset is not that of the
//   packet before, the new one counts from the hour in which the packet was
//   heard (the change of summer time is on the hour), but not before the
//   packet before.
// A column also sums the dBm of its packets, for their mean.
// - the state that the sender was in during each bar, from the flags of its
//   packets (low, weak) and the silences between them longer than its
//   silent_after: the bars of a silence are silent, the others low or weak
//   as its packet before them left it, and a bar in which its state turned
//   has the worst of them (silent, low, weak, then ok), as the trouble
//   order has it. A bar before its first packet has none.
// A level is kept as the packet has it (PWR in mV, LQI, AD as its ten bits)
// and shown as the monitor shows it (level_value): the order of the values
// is the same, so the least stays the least.
#pragma once

#include <stdint.h>

#include "tools/senders/core/fleet.h"
#include "tools/senders/read/input.h"
#include "tools/senders/report/ticks.h"

enum {
    COLUMNS = 640,
    MIN_BARS = 24,
    MAX_BARS = 768, // 32 days of hours
};

// The times that a grid holds, far beyond any date of four digits; times
// out of them are taken as the nearest, so that no arithmetic of the report
// overflows (column_of multiplies by COLUMNS).
static const int64_t MAX_TIME = INT64_C(1) << 52; // 142 million years
static const int64_t MAX_OFFSET = INT64_C(1) << 32;

enum LEVEL { PWR_LEVEL, LQI_LEVEL, AD1_LEVEL, AD2_LEVEL, AD3_LEVEL, AD4_LEVEL, LEVEL_COUNT };

// The time axis of every chart.
struct GRID_T {
    int64_t start;     // seconds since 1970 UTC, a bar's start in local time
    int64_t bar;       // seconds
    int bars;          // from start to the capture's end
    int64_t span;      // bars * bar
    int64_t offset;    // local time less UTC in seconds, of the bars
    OFFSETS_T offsets; // of the times on the axes
};

// What fell into one column of a sender.
struct COLUMN_T {
    int64_t first_at, last_at; // seconds after the grid's start
    uint32_t packets;
    int32_t dbm_sum;
    uint16_t first[LEVEL_COUNT], least[LEVEL_COUNT], most[LEVEL_COUNT], last[LEVEL_COUNT];
};

// A bar's state as the flags that held in it: none of them, and BAR_HEARD
// alone, is ok.
enum BAR_STATE { BAR_HEARD = 1, BAR_SILENT = 2, BAR_LOW = 4, BAR_WEAK = 8 };

// The bars before the columns: the sanitizers take an array at a
// structure's end for one of any length, and check no index into it.
struct TRACK_T {
    uint32_t bars[MAX_BARS];
    uint8_t states[MAX_BARS]; // BAR_STATE flags, 0 before its first packet
    // Of its latest packet: its time, bar, flags and the silence after
    // which it is silent, that the bars after it are in; whether it had a
    // rhythm then (two gaps, or -silent, as the fleet takes it), without
    // which only the silence at the end counts.
    int64_t heard, silent_after;
    int heard_bar;
    uint8_t flags;
    bool rhythm;
    COLUMN_T columns[COLUMNS];
};

struct SERIES_T {
    GRID_T grid;
    const FLEET_T *fleet; // of the second reading
    int64_t reports;      // the faulty lines that the fleet has counted
    int64_t heard;        // the latest packet's time whose offset is known
    uint32_t reports_per_bar[MAX_BARS];
    TRACK_T tracks[MAX_SENDERS]; // by the sender's place in the fleet
};

// grid_over    - the grid from first to last (seconds since 1970 UTC) in a
//                local time offset seconds ahead of UTC, of at most
//                MAX_BARS bars whatever they are
// series_start - empty series on grid, for the packets that fleet will take
// series_take  - the second reading's look at a line (reading.h)
// series_end   - the states of the bars after each sender's latest packet,
//                to the grid's end at now
// bar_state    - the state of a bar by its flags; STATE_COUNT for none
// column_of    - the column of time
// bar_of       - the bar of time
// level_value  - a level's value as the monitor shows it
// iso_offset   - the offset from UTC of iso, an ISO time written for time;
//                false for a text that is none
void grid_over(GRID_T *grid, int64_t first, int64_t last, int64_t offset);
void series_start(SERIES_T *series, const GRID_T *grid, const FLEET_T *fleet);
void series_take(SERIES_T *series, const FLEET_INPUT_T *input, const SENDER_T *sender);
void series_end(SERIES_T *series, int64_t now);
SENDER_STATE bar_state(uint8_t flags);
int column_of(const GRID_T *grid, int64_t time);
int bar_of(const GRID_T *grid, int64_t time);
int level_value(LEVEL level, uint16_t kept);
bool iso_offset(const char *iso, int64_t time, int64_t *offset);
