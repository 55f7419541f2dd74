/*
 * Each packet's time is rounded down to a column start, which alone fixes its slot in the ring, so
 * nothing is shifted as time passes. Recording reopens a slot that holds another start. Reading
 * back must sort, since slot order is not time order.
 */
#include "tools/senders/core/history.h"

#include <string.h>

#include "tools/senders/core/fleet.h"

// Floor division: times before 1970 fall in the column that holds them.
static int64_t column_start(int64_t time) {
    // Division truncates toward zero: time -1 gives 0, which is after it, so the column is -900.
    int64_t start = time / HISTORY_SECONDS * HISTORY_SECONDS;
    return start > time ? start - HISTORY_SECONDS : start;
}

int history_place(int64_t start) {
    // The remainder keeps the sign: start -900 gives -1, which becomes place 95.
    int64_t place = start / HISTORY_SECONDS % HISTORY_COLUMNS;
    return (int)(place < 0 ? place + HISTORY_COLUMNS : place);
}

static void open_column(HISTORY_COLUMN_T *column, int64_t start, uint16_t pwr, int8_t dbm) {
    memset(column, 0, sizeof *column);
    column->start = start;
    column->pwr_first = column->pwr_least = column->pwr_greatest = pwr;
    column->dbm_first = column->dbm_least = column->dbm_greatest = dbm;
}

static int64_t newest_start(const HISTORY_T *history) {
    int64_t newest = INT64_MIN;
    for (const HISTORY_COLUMN_T &column : history->columns)
        if (column.packets && column.start > newest) newest = column.start;
    return newest;
}

void history_record(HISTORY_T *history, int64_t time, const QUELLBEAM_T *packet) {
    int64_t start = column_start(time);
    int64_t newest = newest_start(history);
    // An empty history is tested first, as subtracting from INT64_MIN would overflow.
    if (newest != INT64_MIN && start <= newest - (int64_t)HISTORY_COLUMNS * HISTORY_SECONDS) return;
    HISTORY_COLUMN_T *column = &history->columns[history_place(start)];
    uint16_t pwr = packet->PWR;
    // Needs fleet_start to have run; -98 to -9 dBm fits int8_t.
    int8_t dbm = (int8_t)link_dbm(packet->LQI);
    if (!column->packets || column->start != start) {
        if (column->packets && column->start > start) return; // a newer day's
        open_column(column, start, pwr, dbm);
    }
    column->packets++;
    if (pwr < column->pwr_least) column->pwr_least = pwr;
    if (pwr > column->pwr_greatest) column->pwr_greatest = pwr;
    if (dbm < column->dbm_least) column->dbm_least = dbm;
    if (dbm > column->dbm_greatest) column->dbm_greatest = dbm;
    column->pwr_last = pwr;
    column->dbm_last = dbm;
}

int history_columns(const HISTORY_T *history, int64_t now, HISTORY_COLUMN_T *columns) {
    int64_t from = now - (int64_t)HISTORY_COLUMNS * HISTORY_SECONDS;
    int count = 0;
    for (const HISTORY_COLUMN_T &column : history->columns) {
        // A column partly within the day is kept whole; columns later than now are kept too.
        if (!column.packets || column.start + HISTORY_SECONDS <= from) continue;
        int j = count++;
        for (; j > 0 && columns[j - 1].start > column.start; j--)
            columns[j] = columns[j - 1];
        columns[j] = column;
    }
    return count;
}
