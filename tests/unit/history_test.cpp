// A sender's day in columns: the values of each column, the ring's reuse of
// a place a day later, and the packets too old to keep.
#include <gtest/gtest.h>

#include "tools/senders/core/fleet.h"
#include "tools/senders/core/history.h"

static const int64_t DAY = (int64_t)HISTORY_COLUMNS * HISTORY_SECONDS;
static const int64_t T0 = 1798000200; // the start of a column

static FLEET_T fleet; // whose senders' histories the tests fill

static QUELLBEAM_T packet(uint16_t pwr, uint8_t lqi) {
    QUELLBEAM_T p = {};
    p.PWR = pwr;
    p.LQI = lqi;
    return p;
}

static void record(int place, int64_t time, uint16_t pwr, uint8_t lqi) {
    QUELLBEAM_T p = packet(pwr, lqi);
    history_record(&fleet.history[place], time, &p);
}

TEST(History, AColumnKeepsFirstLeastGreatestAndLast) {
    fleet_start(&fleet); // the dBm of each LQI, and every history empty
    record(0, T0 + 10, 3000, 120);
    record(0, T0 + 20, 2900, 200);
    record(0, T0 + 30, 3100, 0);
    record(0, T0 + 899, 2950, 100);
    record(0, T0 + 900, 2800, 100); // the next column
    HISTORY_COLUMN_T columns[HISTORY_COLUMNS];
    ASSERT_EQ(history_columns(&fleet.history[0], T0 + 900, columns), 2);
    const HISTORY_COLUMN_T &c = columns[0];
    EXPECT_EQ(c.start, T0);
    EXPECT_EQ(c.packets, 4u);
    EXPECT_EQ((int)c.pwr_first, 3000);
    EXPECT_EQ((int)c.pwr_least, 2900);
    EXPECT_EQ((int)c.pwr_greatest, 3100);
    EXPECT_EQ((int)c.pwr_last, 2950);
    EXPECT_EQ(c.dbm_first, link_dbm(120));
    EXPECT_EQ(c.dbm_least, link_dbm(0));
    EXPECT_EQ(c.dbm_greatest, link_dbm(200));
    EXPECT_EQ(c.dbm_last, link_dbm(100));
    EXPECT_EQ(columns[1].start, T0 + 900);
    EXPECT_EQ(columns[1].packets, 1u);
    EXPECT_EQ(history_columns(&fleet.history[1], T0, columns), 0); // another sender: nothing
}

TEST(History, ADayLaterThePlaceIsTheNewColumnsAndTooOldIsNotKept) {
    fleet_start(&fleet);
    for (int64_t t = T0; t < T0 + 2 * DAY; t += 600)
        record(3, t, 3000, 100);
    HISTORY_COLUMN_T columns[HISTORY_COLUMNS];
    int64_t now = T0 + 2 * DAY - 600;
    int count = history_columns(&fleet.history[3], now, columns);
    ASSERT_EQ(count, HISTORY_COLUMNS);
    for (int i = 0; i < count; i++) {
        EXPECT_GT(columns[i].start + HISTORY_SECONDS, now - DAY) << i;
        if (i) {
            EXPECT_EQ(columns[i].start, columns[i - 1].start + HISTORY_SECONDS) << i;
        }
    }
    // A packet of the first day now: its place holds the second day's.
    record(3, T0 + 5, 2000, 100);
    ASSERT_EQ(history_columns(&fleet.history[3], now, columns), HISTORY_COLUMNS);
    for (int i = 0; i < HISTORY_COLUMNS; i++)
        EXPECT_NE((int)columns[i].pwr_least, 2000) << i;
    // Six hours after the last column's end, only the columns of the day
    // before are given.
    EXPECT_EQ(history_columns(&fleet.history[3], T0 + 2 * DAY + 6 * 3600, columns),
              HISTORY_COLUMNS - 24);
}
