// The report's time axis for any first and last time and any local offset,
// from a second to the whole range of a 64-bit count: at most MAX_BARS
// bars that cover the capture, every time in a bar and a column of the
// arrays, and at most MAX_TIME_TICKS ticks in order on the axis.
#include <gtest/gtest.h>

#include <stdint.h>

#include "tools/senders/report/series.h"
#include "tools/senders/report/ticks.h"

static const int64_t FAR = INT64_C(1) << 52; // the times that a grid holds

static int64_t held(int64_t time) {
    return time < -FAR ? -FAR : time > FAR ? FAR : time;
}

static void expect_grid(int64_t first, int64_t last, int64_t offset) {
    SCOPED_TRACE(testing::Message()
                 << "first " << first << ", last " << last << ", offset " << offset);
    GRID_T grid;
    grid_over(&grid, first, last, offset);
    ASSERT_GE(grid.bars, 1);
    ASSERT_LE(grid.bars, MAX_BARS);
    ASSERT_GT(grid.bar, 0);
    EXPECT_EQ(grid.span, grid.bars * grid.bar);
    EXPECT_LE(grid.start, held(first));
    EXPECT_GT(grid.start + grid.span, held(last));
    int64_t length = held(last) - held(first);
    if (length >= 24 * 3600 && length < (int64_t)(MAX_BARS - 1) * 3600) {
        EXPECT_EQ(grid.bar, 3600) << "a capture of days in bars of an hour";
    }
    for (int64_t time : {INT64_MIN, first > INT64_MIN ? first - 1 : first, first,
                         first / 2 + last / 2, last > INT64_MIN ? last - 1 : last, last,
                         last < INT64_MAX ? last + 1 : last, grid.start + grid.span, INT64_MAX}) {
        int bar = bar_of(&grid, time), column = column_of(&grid, time);
        EXPECT_GE(bar, 0) << time;
        EXPECT_LT(bar, grid.bars) << time;
        EXPECT_GE(column, 0) << time;
        EXPECT_LT(column, COLUMNS) << time;
    }
    TIME_TICK_T ticks[MAX_TIME_TICKS];
    int count = time_ticks(grid.start, grid.span, grid.offset, ticks);
    ASSERT_LE(count, MAX_TIME_TICKS);
    for (int i = 0; i < count; i++) {
        EXPECT_GE(ticks[i].time, grid.start) << i;
        EXPECT_LE(ticks[i].time, grid.start + grid.span) << i;
        if (i) {
            EXPECT_GT(ticks[i].time, ticks[i - 1].time) << i;
        }
    }
}

TEST(ReportGrid, EveryTimeOfEverySpanFallsInsideTheArrays) {
    static const int64_t FIRSTS[] = {INT64_MIN, -FAR - 1,   -62135596800, -1,
                                     0,         1798000000, 253402300799};
    static const int64_t OFFSETS[] = {
        0, 1, -1, 20700, -12600, 3599, INT64_C(1) << 40, INT64_MIN, INT64_MAX};
    for (int64_t first : FIRSTS)
        for (int64_t offset : OFFSETS) {
            // Spans of every magnitude, each a little either side of round.
            for (int64_t span = 1; span > 0 && span < INT64_MAX / 3; span *= 3)
                for (int64_t near : {-1, 0, 1, 7}) {
                    int64_t length = span + near;
                    if (length < 0 || first > INT64_MAX - length) continue;
                    expect_grid(first, first + length, offset);
                }
            expect_grid(first, INT64_MAX, offset);
        }
}

// Spans of a lifetime and more, where the bars are many of the longest.
TEST(ReportGrid, CenturiesTakeAtMostMaxBarsWhereverTheyBegin) {
    for (int64_t years = 58; years <= 10000; years += years < 200 ? 1 : 97)
        for (int64_t first : {INT64_C(1798000000), INT64_C(1798000000) + 86399, INT64_C(-1)})
            expect_grid(first, first + years * 31556952 + 3600, 20700);
}
