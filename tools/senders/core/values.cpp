/*
 * Turns a sender's summary and the fleet's totals into named values that the forms walk row by
 * row. SENDER_VALUES pairs a name with a small function that writes the value as text into the
 * caller's cell and tells whether it is known; these functions share a few writers for whole
 * numbers, decimals, texts, flags and times. TOTAL_VALUES pairs a name with a function that
 * returns a plain count and leaves its text to the caller. No state is kept between calls.
 */
#include "tools/senders/core/values.h"

#include <inttypes.h>
#include <stdio.h>

#include <iterator>

#include "text/expand.h"
#include "text/time_text.h"
#include "tools/capture/stamp.h"
#include "tools/senders/core/rules.h"
#include "tools/senders/core/verdict.h"

// An owner's name reaches the cell through owner_text, whose snprintf would cut a longer one
// without telling.
static_assert((int)CELL_SIZE >= (int)NAME_SIZE, "a name fits a cell");

// True whatever the value, so that a caller can return this call as its own answer, or put the
// condition for a known value before it with &&.
static bool whole(char *cell, size_t size, int64_t value) {
    (void)snprintf(cell, size, "%" PRId64, value);
    return true;
}

// One decimal: the times and levels are whole numbers, their means and
// slopes are not.
static bool decimal(char *cell, size_t size, double value) {
    (void)snprintf(cell, size, "%.1f", value);
    return true;
}

static bool text(char *cell, size_t size, const char *value) {
    (void)snprintf(cell, size, "%s", value);
    return true;
}

// What placeholder returns is dropped, so rid, di and ad1 to ad4 report their value as known in
// every case.
void packet_value(const SUMMARY_T *summary, const char *name, char *cell, size_t size) {
    (void)placeholder(cell, size, name, summary->sender->last_time, &summary->sender->last_packet);
}

static bool rid(const SUMMARY_T *s, char *cell, size_t size) {
    packet_value(s, "RID", cell, size);
    return true;
}
static bool packet_count(const SUMMARY_T *s, char *cell, size_t size) {
    return whole(cell, size, s->sender->packets);
}
// A text that the sender already holds, as in last; the since values are made from a number by iso
// instead.
static bool first(const SUMMARY_T *s, char *cell, size_t size) {
    return text(cell, size, s->sender->first);
}
static bool last(const SUMMARY_T *s, char *cell, size_t size) {
    return text(cell, size, s->sender->last);
}
static bool age(const SUMMARY_T *s, char *cell, size_t size) {
    return whole(cell, size, s->age);
}
static bool interval(const SUMMARY_T *s, char *cell, size_t size) {
    // Without gaps the && stops before the cell is written, so a caller must not read the cell
    // after false; the CSV form empties it itself.
    return s->has_gaps && decimal(cell, size, s->interval);
}
static bool silence_max(const SUMMARY_T *s, char *cell, size_t size) {
    // A sender without gaps still has a silence to show once its age is above 0; with neither, the
    // value is unknown rather than 0.
    return (s->has_gaps || s->age > 0) && whole(cell, size, s->silence_max);
}
static bool dbm_last(const SUMMARY_T *s, char *cell, size_t size) {
    return whole(cell, size, s->dbm_last);
}
static bool dbm_mean(const SUMMARY_T *s, char *cell, size_t size) {
    return decimal(cell, size, s->dbm_mean);
}
static bool dbm_sd(const SUMMARY_T *s, char *cell, size_t size) {
    return decimal(cell, size, s->dbm_sd);
}
static bool dbm_min(const SUMMARY_T *s, char *cell, size_t size) {
    return whole(cell, size, s->dbm_min);
}
static bool dbm_max(const SUMMARY_T *s, char *cell, size_t size) {
    return whole(cell, size, s->dbm_max);
}
static bool pwr_last(const SUMMARY_T *s, char *cell, size_t size) {
    return whole(cell, size, s->sender->last_packet.PWR);
}
static bool pwr_min(const SUMMARY_T *s, char *cell, size_t size) {
    return whole(cell, size, s->sender->pwr_min);
}
static bool trend(const SUMMARY_T *s, char *cell, size_t size) {
    return s->has_trend && decimal(cell, size, s->trend);
}
static bool di(const SUMMARY_T *s, char *cell, size_t size) {
    packet_value(s, "DI", cell, size);
    return true;
}
static bool ad1(const SUMMARY_T *s, char *cell, size_t size) {
    packet_value(s, "AD1", cell, size);
    return true;
}
static bool ad2(const SUMMARY_T *s, char *cell, size_t size) {
    packet_value(s, "AD2", cell, size);
    return true;
}
static bool ad3(const SUMMARY_T *s, char *cell, size_t size) {
    packet_value(s, "AD3", cell, size);
    return true;
}
static bool ad4(const SUMMARY_T *s, char *cell, size_t size) {
    packet_value(s, "AD4", cell, size);
    return true;
}
static bool state(const SUMMARY_T *s, char *cell, size_t size) {
    // The bare state, even of a retired sender, for which state_class and verdict say "retired".
    return text(cell, size, state_name(s->state));
}

static bool flag(char *cell, size_t size, bool value) {
    return text(cell, size, value ? "true" : "false");
}
// Apart from the state, which names one trouble only: a silent sender can be low as well.
static bool low(const SUMMARY_T *s, char *cell, size_t size) {
    return flag(cell, size, s->low);
}
static bool weak(const SUMMARY_T *s, char *cell, size_t size) {
    return flag(cell, size, s->weak);
}
static bool dbm_recent(const SUMMARY_T *s, char *cell, size_t size) {
    return decimal(cell, size, s->dbm_recent);
}
static bool low_in_days(const SUMMARY_T *s, char *cell, size_t size) {
    // Keeps the decimal that forecast_text drops: 7.9 is "7.9" here and "low in 7 d" there. It is
    // also given for a sender that is low already, where forecast_text shows "-".
    return s->has_forecast && decimal(cell, size, s->low_in_days);
}
// A time as the ISO 8601 text of the local zone, as the monitor's stamps
// are given; 0: not known.
static bool iso(char *cell, size_t size, int64_t time) {
    char stamp[TIME_TEXT_SIZE];
    // Time 0 ends here with the cell unwritten. Otherwise time2str fills stamp first and iso_time
    // works from that text, its result telling whether the value is known.
    return time && iso_time(cell, size, time2str(stamp, sizeof stamp, time));
}
static bool since(const SUMMARY_T *s, char *cell, size_t size) {
    return iso(cell, size, s->since);
}
static bool low_since(const SUMMARY_T *s, char *cell, size_t size) {
    return iso(cell, size, s->low_since);
}
static bool weak_since(const SUMMARY_T *s, char *cell, size_t size) {
    return iso(cell, size, s->weak_since);
}

// Unknown when the sender has no rule or its rule's name is empty; place follows the same rule.
static bool name(const SUMMARY_T *s, char *cell, size_t size) {
    return owner_name(s, cell, size);
}
static bool place(const SUMMARY_T *s, char *cell, size_t size) {
    return owner_place(s, cell, size);
}

// The order of the rows is the order of the CSV columns, header and cells alike. The flag is true
// for low and weak because JSON leaves true and false unquoted, as it does numbers.
const SENDER_VALUE_T SENDER_VALUES[] = {
    {"RID", false, rid},
    {"packets", true, packet_count},
    {"first", false, first},
    {"last", false, last},
    {"age_s", true, age},
    {"interval_s", true, interval},
    {"silence_max_s", true, silence_max},
    {"dbm_last", true, dbm_last},
    {"dbm_mean", true, dbm_mean},
    {"dbm_sd", true, dbm_sd},
    {"dbm_min", true, dbm_min},
    {"dbm_max", true, dbm_max},
    {"pwr_last", true, pwr_last},
    {"pwr_min", true, pwr_min},
    {"pwr_trend_mv_day", true, trend},
    {"DI", false, di},
    {"AD1", true, ad1},
    {"AD2", true, ad2},
    {"AD3", true, ad3},
    {"AD4", true, ad4},
    {"state", false, state},
    {"low", true, low},
    {"weak", true, weak},
    {"dbm_recent", true, dbm_recent},
    {"low_in_days", true, low_in_days},
    {"since", false, since},
    {"low_since", false, low_since},
    {"weak_since", false, weak_since},
    {"name", false, name},
    {"place", false, place},
};
// The CSV form calls render for SENDER_VALUE_COUNT rows, so the count and the rows must change
// together.
static_assert(std::size(SENDER_VALUES) == SENDER_VALUE_COUNT, "every value named");

static int64_t lines(const FLEET_T *fleet) {
    return fleet->totals.lines;
}
static int64_t valid_packets(const FLEET_T *fleet) {
    return fleet->totals.packets;
}
static int64_t duplicates(const FLEET_T *fleet) {
    return fleet->totals.duplicates;
}
static int64_t checksum_errors(const FLEET_T *fleet) {
    return fleet->totals.checksum_errors;
}
static int64_t length_errors(const FLEET_T *fleet) {
    return fleet->totals.length_errors;
}
// The one total taken from the fleet itself rather than from its totals.
static int64_t senders(const FLEET_T *fleet) {
    return fleet->count;
}
static int64_t refused_records(const FLEET_T *fleet) {
    return fleet->totals.refused_records;
}

// A total has no unknown case, unlike a sender's value: 0 means that none were counted.
const TOTAL_VALUE_T TOTAL_VALUES[] = {
    {"lines", lines},
    {"packets", valid_packets},
    {"duplicates", duplicates},
    {"checksum_errors", checksum_errors},
    {"length_errors", length_errors},
    {"senders", senders},
    {"refused_records", refused_records},
};
static_assert(std::size(TOTAL_VALUES) == TOTAL_VALUE_COUNT, "every total named");
