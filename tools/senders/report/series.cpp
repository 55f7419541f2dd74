#include "tools/senders/report/series.h"

#include <stdlib.h>
#include <string.h>

#include <iterator>

#include "text/expand.h"
#include "tools/senders/core/rhythm.h"
#include "tools/senders/report/ticks.h"

enum { HOUR = 3600 };

// The lengths of a bar, in seconds.
static const int64_t BAR_SECONDS[] = {1,     2,     5,      10,     15,      30,       60,    120,
                                      300,   600,   900,    1800,   HOUR,    2 * HOUR, 10800, 21600,
                                      43200, 86400, 172800, 604800, 1209600, 2419200};

// Bars of the given length from first to last, the first starting on a
// multiple of the length in local time; their start and count.
static int64_t bars_over(int64_t bar, int64_t first, int64_t last, int64_t offset, int64_t *start) {
    *start = round_down(first, bar, offset);
    return (last - *start) / bar + 1;
}

// Beyond the longest bar, as many bars of it as make up the span. The first
// bar may start up to a bar before first, so the bars are chosen for the
// span and one bar more: MAX_BARS of them hold any span.
static int64_t longest_bars(int64_t longest, int64_t first, int64_t last) {
    return longest * ceil_div(last - first, longest * (MAX_BARS - 1));
}

static int64_t clamped(int64_t value, int64_t low, int64_t high) {
    return value < low ? low : value > high ? high : value;
}

void grid_over(GRID_T *grid, int64_t first, int64_t last, int64_t offset) {
    offset = clamped(offset, -MAX_OFFSET, MAX_OFFSET);
    first = clamped(first, -MAX_TIME, MAX_TIME);
    last = clamped(last, first, MAX_TIME);
    size_t choice = 0;
    while (BAR_SECONDS[choice] != HOUR)
        choice++;
    int64_t start, bars = bars_over(HOUR, first, last, offset, &start);
    if (bars < MIN_BARS) {
        while (choice > 0 && bars < MIN_BARS)
            bars = bars_over(BAR_SECONDS[--choice], first, last, offset, &start);
    } else {
        while (choice + 1 < std::size(BAR_SECONDS) && bars > MAX_BARS)
            bars = bars_over(BAR_SECONDS[++choice], first, last, offset, &start);
    }
    int64_t bar = BAR_SECONDS[choice];
    if (bars > MAX_BARS) bar = longest_bars(bar, first, last);
    grid->bar = bar;
    grid->bars = (int)bars_over(bar, first, last, offset, &grid->start);
    grid->span = grid->bars * bar;
    grid->offset = offset;
    grid->offsets.count = 1;
    grid->offsets.from[0] = first;
    grid->offsets.offset[0] = offset;
}

// The millivolts of each reading, made by the monitor's own placeholder
// once rather than once a packet, as fleet_start does for the links.
static int ad_millivolts[1024];

static void make_ad_table(void) {
    QUELLBEAM_T packet = {};
    for (int value = 0; value < 1024; value++) {
        char text[VALUE_SIZE];
        packet.AD1 = (uint8_t)(value >> 2);
        packet.AD_LOW = (uint8_t)(value & 3);
        (void)placeholder(text, sizeof text, "AD1", 0, &packet);
        ad_millivolts[value] = atoi(text);
    }
}

// A track is cleared at its sender's first packet, so that the memory of
// the senders that never come is never touched.
void series_start(SERIES_T *series, const GRID_T *grid, const FLEET_T *fleet) {
    series->grid = *grid;
    series->fleet = fleet;
    series->reports = 0;
    series->heard = INT64_MIN;
    memset(series->reports_per_bar, 0, sizeof series->reports_per_bar);
    make_ad_table();
}

// Within the grid: a file that grew since the first reading may have more,
// and a time far out of it must not overflow on the way in.
static int64_t seconds_in(const GRID_T *grid, int64_t time) {
    return clamped(time, grid->start, grid->start + grid->span - 1) - grid->start;
}

int column_of(const GRID_T *grid, int64_t time) {
    return (int)(seconds_in(grid, time) * COLUMNS / grid->span);
}

int bar_of(const GRID_T *grid, int64_t time) {
    return (int)(seconds_in(grid, time) / grid->bar);
}

// Reading n keeps its upper 8 bits in ADn and its two low bits in bits 2n
// and 2n + 1 of AD_LOW.
static uint16_t reading(const QUELLBEAM_T *packet, int n) {
    const uint8_t upper[] = {packet->AD1, packet->AD2, packet->AD3, packet->AD4};
    return (uint16_t)(upper[n] << 2 | (packet->AD_LOW >> (2 * n) & 3));
}

static void add_levels(COLUMN_T *column, const QUELLBEAM_T *packet, int64_t at) {
    uint16_t levels[LEVEL_COUNT] = {packet->PWR,        packet->LQI,        reading(packet, 0),
                                    reading(packet, 1), reading(packet, 2), reading(packet, 3)};
    bool first = column->packets == 0 || at < column->first_at;
    bool last = column->packets == 0 || at >= column->last_at;
    for (int level = 0; level < LEVEL_COUNT; level++) {
        uint16_t value = levels[level];
        if (first) column->first[level] = value;
        if (last) column->last[level] = value;
        if (column->packets == 0 || value < column->least[level]) column->least[level] = value;
        if (column->packets == 0 || value > column->most[level]) column->most[level] = value;
    }
    column->dbm_sum += link_dbm(packet->LQI);
    if (first) column->first_at = at;
    if (last) column->last_at = at;
    column->packets++;
}

bool iso_offset(const char *iso, int64_t time, int64_t *offset) {
    if (strlen(iso) < 20) return false;
    char as_utc[ISO_TIME_SIZE];
    memcpy(as_utc, iso, 19);
    memcpy(as_utc + 19, "+00:00", 7);
    int64_t local;
    if (!iso_seconds(as_utc, &local)) return false;
    *offset = local - time;
    return true;
}

// The offset of a packet that its sender took as its latest, whose time as
// written it keeps; packets in the order of their times.
static void take_offset(SERIES_T *series, const SENDER_T *sender, int64_t time) {
    int64_t offset;
    if (sender->last_time != time || time < series->heard) return;
    if (!iso_offset(sender->last, time, &offset)) return;
    OFFSETS_T *offsets = &series->grid.offsets;
    int64_t heard = series->heard;
    series->heard = time;
    if (heard == INT64_MIN) { // the first packet's offset is that of the start
        offsets->offset[0] = offset;
        return;
    }
    if (offset == offsets->offset[offsets->count - 1] || offsets->count == MAX_OFFSETS) return;
    int64_t hour = time - (time % 3600 + 3600) % 3600;
    offsets->from[offsets->count] = hour > heard ? hour : heard + 1;
    offsets->offset[offsets->count++] = offset;
}

// The bars from first to last that the track was heard in, with its flags.
static void mark_bars(TRACK_T *track, int first, int last, uint8_t flags) {
    for (int bar = first; bar <= last; bar++)
        track->states[bar] |= (uint8_t)(BAR_HEARD | flags);
}

// The bars after its latest packet up to time: in the flags that it left,
// and silent from where its silence became one.
static void mark_since_heard(const GRID_T *grid, TRACK_T *track, int64_t time, bool end) {
    int bar = bar_of(grid, time);
    mark_bars(track, track->heard_bar + 1, bar, track->flags);
    if ((track->rhythm || end) && time - track->heard > track->silent_after)
        mark_bars(track, bar_of(grid, track->heard + track->silent_after + 1), bar, BAR_SILENT);
}

// A packet kept, its sender's flags as it left them; one older than the
// latest (out of the files' order) adds its flags to its bar only.
static void take_state(SERIES_T *series, TRACK_T *track, const SENDER_T *sender, int64_t time) {
    const GRID_T *grid = &series->grid;
    uint8_t flags = (uint8_t)((sender->low ? BAR_LOW : 0) | (sender->weak ? BAR_WEAK : 0));
    bool first = sender->packets == 1;
    if (!first && time < track->heard) {
        mark_bars(track, bar_of(grid, time), bar_of(grid, time), flags);
        return;
    }
    if (!first) mark_since_heard(grid, track, time, false);
    track->heard = time;
    track->heard_bar = bar_of(grid, time);
    track->flags = flags;
    track->silent_after = silence_limit(sender, &series->fleet->limits);
    track->rhythm = sender->gap_count >= 2 || series->fleet->limits.silent > 0;
    mark_bars(track, track->heard_bar, track->heard_bar, flags);
}

void series_end(SERIES_T *series, int64_t now) {
    for (int place = 0; place < series->fleet->count; place++)
        mark_since_heard(&series->grid, &series->tracks[place], now, true);
}

SENDER_STATE bar_state(uint8_t flags) {
    if (!flags) return STATE_COUNT;
    if (flags & BAR_SILENT) return STATE_SILENT;
    if (flags & BAR_LOW) return STATE_LOW;
    if (flags & BAR_WEAK) return STATE_WEAK;
    return STATE_OK;
}

void series_take(SERIES_T *series, const FLEET_INPUT_T *input, const SENDER_T *sender) {
    const GRID_T *grid = &series->grid;
    if (sender) {
        take_offset(series, sender, input->time);
        TRACK_T *track = &series->tracks[sender - series->fleet->senders];
        if (sender->packets == 1) memset(track, 0, sizeof *track);
        int64_t at = seconds_in(grid, input->time);
        add_levels(&track->columns[column_of(grid, input->time)], &input->packet, at);
        track->bars[bar_of(grid, input->time)]++;
        take_state(series, track, sender, input->time);
        return;
    }
    const TOTALS_T *totals = &series->fleet->totals;
    int64_t reports = totals->checksum_errors + totals->length_errors;
    if (reports > series->reports) series->reports_per_bar[bar_of(grid, input->time)]++;
    series->reports = reports;
}

int level_value(LEVEL level, uint16_t kept) {
    switch (level) {
    case PWR_LEVEL:
        return kept;
    case LQI_LEVEL:
        return link_dbm((uint8_t)kept);
    default:
        return ad_millivolts[kept & 1023];
    }
}
