#include "tools/senders/out/state_fields.h"

#include <iterator>

#include "tools/senders/out/state_file.h"

const char STATE_HEAD[] = "quellbeam-senders state 1";

#define SENDER_AT(field) (offsetof(KEPT_T, sender) + offsetof(SENDER_T, field))
#define MARK_AT(field) (offsetof(KEPT_T, mark) + offsetof(ALERT_MARK_T, field))
#define HISTORY_AT offsetof(KEPT_T, history)
#define TREND_AT SENDER_AT(trend)

// What the packets of any run can add to without overflow: counts exact as
// doubles too, times of a million years either side of 1970, and spans of
// them.
static const int64_t COUNTS = INT64_C(1) << 53;
static const int64_t TIMES = INT64_C(1) << 45;
static const int64_t SPANS = 2 * TIMES;

static const FIELD_T SENDER_FIELDS[] = {
    {"rid", RID_FIELD, SENDER_AT(rid), 0, 0, 0},
    {"packets", INTEGER_FIELD, SENDER_AT(packets), 1, COUNTS, 0},
    {"first_time", INTEGER_FIELD, SENDER_AT(first_time), -TIMES, TIMES, 0},
    {"last_time", INTEGER_FIELD, SENDER_AT(last_time), -TIMES, TIMES, 0},
    {"first", TEXT_FIELD, SENDER_AT(first), 0, 0, 0},
    {"last", TEXT_FIELD, SENDER_AT(last), 0, 0, 0},
    {"last_packet", PACKET_FIELD, SENDER_AT(last_packet), 0, 0, 0},
    {"dbm_counts", U32_ARRAY, SENDER_AT(dbm_counts), 0, INT32_MAX, DBM_COUNT},
    {"pwr_min", U16_FIELD, SENDER_AT(pwr_min), 0, UINT16_MAX, 0},
    {"silence_max", INTEGER_FIELD, SENDER_AT(silence_max), 0, SPANS, 0},
    {"gaps", GAP_ARRAY, SENDER_AT(gaps), 0, SPANS, GAP_COUNT},
    {"gap_count", COUNT_FIELD, SENDER_AT(gap_count), 0, GAP_COUNT, 0},
    {"gap_next", COUNT_FIELD, SENDER_AT(gap_next), 0, GAP_COUNT - 1, 0},
    {"recent", RECENT_ARRAY, SENDER_AT(recent), -TIMES, TIMES, RECENT_COUNT},
    {"recent_count", COUNT_FIELD, SENDER_AT(recent_count), 0, RECENT_COUNT, 0},
    {"recent_next", COUNT_FIELD, SENDER_AT(recent_next), 0, RECENT_COUNT - 1, 0},
    {"said_silent", BOOL_FIELD, MARK_AT(silent), 0, 0, 0},
    {"said_low", BOOL_FIELD, MARK_AT(low), 0, 0, 0},
    {"seen_last", INTEGER_FIELD, MARK_AT(heard), -TIMES, TIMES, 0},
    // Optional: a file of an earlier run lacks them, and its senders are
    // judged from their last packets (fleet_restore), said not weak, with
    // no history; their latest transmission, their battery and their being
    // heard begun at their packets' times (rhythm_restored), their trend
    // empty.
    {"low", BOOL_FIELD, SENDER_AT(low), 0, 0, 0},
    {"weak", BOOL_FIELD, SENDER_AT(weak), 0, 0, 0},
    {"said_weak", BOOL_FIELD, MARK_AT(weak), 0, 0, 0},
    {"transmission_start", INTEGER_FIELD, SENDER_AT(transmission_start), -TIMES, TIMES, 0},
    {"battery_since", INTEGER_FIELD, SENDER_AT(battery_since), -TIMES, TIMES, 0},
    {"heard_since", INTEGER_FIELD, SENDER_AT(heard_since), -TIMES, TIMES, 0},
    {"well_since", INTEGER_FIELD, SENDER_AT(well_since), -TIMES, TIMES, 0},
    {"low_since", INTEGER_FIELD, SENDER_AT(low_since), -TIMES, TIMES, 0},
    {"weak_since", INTEGER_FIELD, SENDER_AT(weak_since), -TIMES, TIMES, 0},
    {"said_battery", INTEGER_FIELD, MARK_AT(battery), -TIMES, TIMES, 0},
    // Retired by the owner's rules at the save, so that the next run knows
    // what was said of it; a file of an earlier run's senders were not.
    {"retired", BOOL_FIELD, SENDER_AT(retired_before), 0, 0, 0},
    {"trend", TREND_ARRAY, TREND_AT, -TIMES, TIMES, TREND_BUCKETS},
    {"history", HISTORY_ARRAY, HISTORY_AT, -TIMES, TIMES, HISTORY_COLUMNS},
    // Legacy: the sums of a trend over the sender's whole capture, that
    // files of earlier runs hold; the trend is now of its last week, in
    // buckets, and begins anew.
    {"origin", LEGACY_NUMBER, 0, 0, 0, 0},
    {"sum_t", LEGACY_NUMBER, 0, 0, 0, 0},
    {"sum_tt", LEGACY_NUMBER, 0, 0, 0, 0},
    {"sum_p", LEGACY_NUMBER, 0, 0, 0, 0},
    {"sum_tp", LEGACY_NUMBER, 0, 0, 0, 0},
};

// Of a sender, the optional fields and the legacy ones, after the first.
enum { SENDER_OPTIONAL = 13, SENDER_LEGACY = 5 };

#define TOTAL_AT(field) offsetof(TOTALS_T, field)

static const FIELD_T TOTAL_FIELDS[] = {
    {"lines", INTEGER_FIELD, TOTAL_AT(lines), 0, COUNTS, 0},
    {"packets", INTEGER_FIELD, TOTAL_AT(packets), 0, COUNTS, 0},
    {"duplicates", INTEGER_FIELD, TOTAL_AT(duplicates), 0, COUNTS, 0},
    {"checksum_errors", INTEGER_FIELD, TOTAL_AT(checksum_errors), 0, COUNTS, 0},
    {"length_errors", INTEGER_FIELD, TOTAL_AT(length_errors), 0, COUNTS, 0},
    {"turned_away", INTEGER_FIELD, TOTAL_AT(turned_away), 0, COUNTS, 0},
    {"known_lines", INTEGER_FIELD, TOTAL_AT(known_lines), 0, COUNTS, 0},
    {"refused_records", INTEGER_FIELD, TOTAL_AT(refused_records), 0, COUNTS, 0},
};

static_assert(std::size(SENDER_FIELDS) <= 64 && std::size(TOTAL_FIELDS) <= 64,
              "a bit for each field");

const LINE_FIELDS_T SENDER_LINE = {SENDER_FIELDS, std::size(SENDER_FIELDS),
                                   std::size(SENDER_FIELDS) - SENDER_OPTIONAL - SENDER_LEGACY};
const LINE_FIELDS_T TOTALS_LINE = {TOTAL_FIELDS, std::size(TOTAL_FIELDS), std::size(TOTAL_FIELDS)};
