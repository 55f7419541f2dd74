// The senders of a capture or a stream and what is known of each: its
// packets, their times and gaps, its link and its battery.
//
// fleet_record takes one valid packet with the time it was heard. A packet
// that its sender sent before (the same TMS within DUPLICATE_SECONDS), as
// when two receivers heard it, counts once, with the better of the two
// links. sender_summary gives a sender's values at a moment, "now", for the
// forms to show. Everything has a fixed size: at most MAX_SENDERS senders,
// each of SENDER_T's size whatever its number of packets:
// - transmissions, not packets, set a sender's rhythm: a packet that
//   follows its sender's previous one within the burst window
//   (LIMITS_T.burst, -burst) is of the same transmission, as the repeats
//   of one reading are. It counts as a packet and adds no gap;
// - a gap is from the first packet of one transmission to the first of the
//   next, so that a sender that sends four packets a second apart every
//   73 s has an interval of 73 s. The interval is the median of the last
//   GAP_COUNT gaps, so that it follows a sender whose rate changes, and the
//   longest silence (from the last packet of one transmission to the next)
//   is kept apart. A packet older than its sender's latest (from a file out
//   of its own order, or a receiver whose clock is behind) counts in
//   everything but the gaps: the gap that it would split is not known;
// - the silence that makes a sender silent (silent_after) is the greatest
//   of MIN_SILENT, three of its intervals, and SILENT_MARGIN times the
//   SILENT_PERCENTILE-th percentile of its gaps: a sender whose gaps vary
//   (heard at once on a change, else every hour) is not told silent within
//   the gaps that it keeps making. Of a sender of one gap, it is that gap's;
//   of one transmission, FIRST_SILENT: a new sender is not told silent
//   before its second transmission. It is made again at each packet;
// - the link is a count of the packets of each dBm value (there are only 90),
//   which gives the mean, the deviation and the extremes exactly, and lets a
//   duplicate with a better link take its copy's place;
// - the battery's trend is the least-squares line of PWR over time of the
//   packets of its last TREND_WINDOW seconds, kept as exact sums in
//   buckets of TREND_BUCKET_SECONDS (TREND_T); where the line of its last
//   TREND_RECENT seconds departs from it by more than its noise explains
//   and by KNEE_MV_DAY (a battery that falls off a knee), that line is the
//   trend. A PWR
//   BATTERY_RISE_MV or more above the packet before it is a new battery:
//   the trend starts again there (battery_since). From the trend, the
//   forecast: the days until the latest PWR reaches the low limit, when the
//   trend falls clearly and its packets span FORECAST_SPAN;
// - a duplicate is looked for among the last RECENT_COUNT packets, and a
//   packet of a sender restored from a saved state (fleet_restore) at or
//   before its saved latest time and older than all of those is one, as
//   when a capture is read again;
// - whether it is low or weak is judged at each of its packets, with a
//   margin (LOW_MARGIN_MV, WEAK_MARGIN_DB) that it must clear to be well
//   again, so that a battery or a link at its limit, with the noise of any
//   reading, does not turn low and ok by turns. The link is weak when the
//   mean of its latest RECENT_COUNT packets is below the limit: one packet
//   heard badly says little. Both are flags of their own, kept while the
//   sender is silent: a dead sender whose battery was low says so;
// - since when: the packet that turned it low (low_since) or weak
//   (weak_since), the first packet after its latest silence (heard_since)
//   and the packet that made it well again (well_since), from which its
//   summary tells when its state began (SUMMARY_T.since);
// - the fleet full, a new sender takes the place of one that is gone
//   (fleet_record): of a sender heard only once, EVICT_SINGLE_SECONDS or
//   more before the new packet, the oldest first; else of the sender silent
//   longest, when its latest packet is EVICT_SILENT_SECONDS or more before
//   the new packet. Without such a sender, its packets are turned away. The
//   place starts clean (its history, marks, revision) and its births count
//   one more, which tells every output that keeps something by place.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "link/packet.h"
#include "tools/capture/echo.h"
#include "tools/senders/core/history.h"

enum {
    MAX_SENDERS = 1024,
    GAP_COUNT = 64,
    RECENT_COUNT = 16,
    DUPLICATE_SECONDS = 10,
    DBM_LOWEST = -98,  // LQI 0
    DBM_COUNT = 90,    // up to -9 dBm, LQI 255
    TREND_SPAN = 3600, // the seconds that a trend needs
    MIN_SILENT = 60,   // the least silence that makes a sender silent by default
    // Of a sender heard in one transmission so far: three of the longest
    // interval that senders are set to (15 minutes), and some.
    FIRST_SILENT = 3600,
    // The repeats of one reading come within a second or two of each other
    // (the simulator's bursts: packets 0.5 s apart); a sender that reports
    // by itself does so every minute or less often.
    DEFAULT_BURST = 5,
    SILENT_PERCENTILE = 90,
    TREND_BUCKET_SECONDS = 6 * 3600,
    TREND_BUCKETS = 28, // a week of them
    TREND_WINDOW = 7 * 86400,
    TREND_RECENT = 86400,  // where a knee is looked for
    FORECAST_SPAN = 86400, // a day of packets before a forecast
    BATTERY_RISE_MV = 200, // a new battery; far above a reading's noise
    KNEE_MV_DAY = 5,       // the least change of slope that a knee is
    DEFAULT_LOW_MV = 2200,
    LOW_MARGIN_MV = 100,
    // 8 dB above the weakest link that the receiver reports (LQI 0): the
    // packets that still come in are those few that it hears at all.
    DEFAULT_WEAK_DBM = -90,
    WEAK_MARGIN_DB = 3,
    // The silences after which a sender's place may go to a new sender.
    EVICT_SINGLE_SECONDS = 86400,     // heard only once: a day
    EVICT_SILENT_SECONDS = 7 * 86400, // any other: a week
};

// A gap of at least SILENT_MARGIN times the SILENT_PERCENTILE-th
// percentile of the sender's gaps makes it silent: half as long again as
// nine in ten of the gaps that it makes.
constexpr double SILENT_MARGIN = 1.5;

// The packets of a stretch of TREND_BUCKET_SECONDS, as the sums of the
// least-squares line: t in seconds after its start, p the PWR in mV. Exact
// integers, so that a window of buckets gives the line of its packets.
struct TREND_BUCKET_T {
    int64_t start; // a multiple of TREND_BUCKET_SECONDS; packets 0: empty
    int64_t packets;
    int64_t sum_t, sum_tt, sum_p, sum_tp, sum_pp;
};

// A ring of buckets, each in the place of its start, as history.h's
// columns.
struct TREND_T {
    TREND_BUCKET_T buckets[TREND_BUCKETS];
};

// A packet looked at for a duplicate.
struct RECENT_T {
    int64_t time;
    uint16_t tms;
    uint8_t lqi;
};

struct SENDER_T {
    uint32_t rid;
    int64_t packets;
    int64_t first_time, last_time; // seconds since 1970 UTC
    char first[ISO_TIME_SIZE];     // those times as the input gave them
    char last[ISO_TIME_SIZE];
    QUELLBEAM_T last_packet; // the latest, with the better link of its copies
    uint32_t dbm_counts[DBM_COUNT];
    uint16_t pwr_min;
    TREND_T trend;         // of the packets since battery_since
    int64_t battery_since; // the first packet of its battery, as far as known
    int64_t silence_max;
    int64_t transmission_start; // the first packet of its latest transmission
    // Made from the gaps at each transmission: the median of the gaps, and
    // the silence that makes it silent.
    double interval;
    int64_t silent_after;
    int64_t gaps[GAP_COUNT];       // a ring of the latest gaps in seconds
    int gap_count;                 // filled, up to GAP_COUNT
    int gap_next;                  // the place of the next
    RECENT_T recent[RECENT_COUNT]; // a ring of the latest packets
    int recent_count;
    int recent_next;
    // Judged at its latest packet, with the margins of the limits.
    bool low, weak;
    // Since when: the packets that turned it low and weak (0 while it is
    // not), the first packet after its latest silence, and the packet
    // that made it neither low nor weak after it was (0: never was).
    int64_t low_since, weak_since, heard_since, well_since;
    // Taken from a saved state: its packets at or before this time, and
    // before all of recent, were counted by the run that saved it, and are
    // duplicates now. INT64_MIN for a sender first heard in this run. Not
    // itself saved.
    int64_t counted_until;
    // Retired by the owner's rules when the run before saved it (-state),
    // false for one that it did not have: what was said of it then, such as
    // the configs that Home Assistant removed. This run's word is its
    // summary's (SUMMARY_T.retired), which every save writes.
    bool retired_before;
};

// What the input held besides the senders.
struct TOTALS_T {
    int64_t lines;
    int64_t packets;    // valid packets, duplicates included
    int64_t duplicates; // packets that a sender had sent before
    int64_t checksum_errors;
    int64_t length_errors;
    int64_t turned_away;     // packets of new senders that a full fleet had no place for
    int64_t known_lines;     // the monitor's stamped lines and echoes, and records
    int64_t refused_records; // lines that begin as JSON objects but are no records
};

struct RULES_T;
struct SENDER_RULE_T;

// Of LIMITS_T.silent: a sender that is never told silent.
static const int64_t SILENT_NEVER = INT64_MAX;

// What makes a sender silent, low or weak.
struct LIMITS_T {
    int64_t silent; // seconds; 0 for the sender's own rhythm (silent_after)
    int32_t low_mv;
    int32_t weak_dbm;
    int64_t burst; // seconds: a packet this soon after the one before is of its transmission
    // The owner's rules of each sender (rules.h), over the others; NULL for
    // none.
    const RULES_T *rules;
};

extern const LIMITS_T DEFAULT_LIMITS;

// What the events (events.h) knew of a sender when they last looked at it.
struct ALERT_MARK_T {
    bool silent;     // said silent, and not back since
    bool low;        // low at its latest packet, which was said
    bool weak;       // weak at its latest packet, which was said
    int64_t heard;   // its latest time, as they last saw it
    int64_t battery; // the battery_since that was said a new battery
};

enum { FLEET_INDEX_SIZE = MAX_SENDERS * 2 };

// Of about 3.7 MB: static, never on a stack.
struct FLEET_T {
    SENDER_T senders[MAX_SENDERS]; // in the order first heard
    // By the sender's place in senders: its last day and its events' marks,
    // which the state (-state) keeps with it.
    HISTORY_T history[MAX_SENDERS];
    ALERT_MARK_T marks[MAX_SENDERS];
    int count;
    int16_t index[FLEET_INDEX_SIZE]; // by RID: 1 + the sender's place, 0 for none
    TOTALS_T totals;
    LIMITS_T limits; // that low and weak are judged by
    // By place: counts every change that a sender's packets made, so that
    // a summary made from them can tell that it is out of date. Not saved.
    uint32_t revisions[MAX_SENDERS];
    // By place: one more each time the place went to another sender, that
    // outputs compare with what they kept of it. Not saved.
    uint32_t births[MAX_SENDERS];
    // Full: no sender is gone before this time (a packet's), so that a
    // flood of new RIDs does not look through the senders with every one.
    int64_t none_gone_before;
};

// How a packet was taken.
enum RECORDED { KEPT, DUPLICATE, TURNED_AWAY };

// Every state that a sender can be in; STATE_COUNT, last, counts them, so
// that whatever lists them all (Home Assistant's options) follows a new one.
// A sender is in one state, the first that holds of silent, low and weak;
// the summary tells low and weak apart as well.
enum SENDER_STATE { STATE_OK, STATE_SILENT, STATE_LOW, STATE_WEAK, STATE_COUNT };

enum { MAX_ONLY = 64 };

// The senders that -only takes; none named: every sender.
struct ONLY_T {
    uint32_t rids[MAX_ONLY];
    int count;
};

// The values of a sender at a moment. Where a value is not known yet, its
// has_ flag is false.
struct SUMMARY_T {
    const SENDER_T *sender;
    int64_t age;     // seconds since its last packet
    bool has_gaps;   // two transmissions at least
    double interval; // median of the gaps
    double dbm_mean, dbm_sd;
    int dbm_last, dbm_min, dbm_max;
    double dbm_recent;    // the mean of its latest RECENT_COUNT packets, that weak is judged on
    bool has_trend;       // its packets of the trend's window span TREND_SPAN
    double trend;         // mV per day
    bool has_forecast;    // falling clearly, over FORECAST_SPAN at least
    double low_in_days;   // until the latest PWR reaches the low limit at the trend
    int64_t silent_after; // the silence that makes it silent
    // The longest gap, or the silence since its last packet when that is
    // longer: a sender gone for days has been silent for days.
    int64_t silence_max;
    SENDER_STATE state;
    bool low, weak;                // whatever its state
    int64_t since;                 // when its state began: of a silent sender, its latest packet
    int64_t low_since, weak_since; // 0 while it is not
    // The owner's rule of it (rules.h), NULL for none; retired: its rule's.
    const SENDER_RULE_T *rule;
    bool retired;
};

// fleet_start    - an empty fleet, whose senders are judged by limits
//                  (DEFAULT_LIMITS when NULL)
// fleet_record   - takes a valid packet heard at time, given as the seconds
//                  and as the input wrote it; its sender in *sender, NULL
//                  when it was turned away; a new sender of a full fleet in
//                  the place of one that is gone, if any
// sender_summary - the values of sender at now: summary_values, then
//                  summary_at
// summary_values - the values that its packets make, whatever the time
// summary_at     - the values that the time makes of them: the age, the
//                  longest silence and the state at now
// fleet_restore  - adds a sender as a saved state had it, after the senders
//                  so far; NULL when its RID is among them or the fleet is
//                  full
// fleet_pull_back - every time after latest of the senders (restored from a
//                  state saved while the clock ran ahead), and of their
//                  marks, as now; their history's columns after it
//                  emptied; the count of senders it changed
// fleet_rules_changed - after the owner's rules (LIMITS_T.rules) were
//                  replaced: every sender judged again at its latest packet
//                  by its own limits, and every summary out of date
// fleet_summary  - the values of every sender at now, in the order of their
//                  RIDs, into summaries, which has room for MAX_SENDERS;
//                  their count
// trouble_rank   - the place of state in the order of trouble first:
//                  silent, low, weak, then ok
// summary_rank   - the place of a sender in that order: its state's, and
//                  a retired one after all, STATE_COUNT
// state_name     - "ok", "silent", "low" or "weak", by state below
//                  STATE_COUNT
// only_takes     - whether only takes the sender rid
// link_dbm       - the dBm that the monitor shows for lqi, once fleet_start
//                  has run
void fleet_start(FLEET_T *fleet, const LIMITS_T *limits = NULL);
RECORDED fleet_record(FLEET_T *fleet, const QUELLBEAM_T *packet, int64_t time, const char *iso,
                      SENDER_T **sender);
void sender_summary(const SENDER_T *sender, int64_t now, const LIMITS_T *limits,
                    SUMMARY_T *summary);
void summary_values(const SENDER_T *sender, const LIMITS_T *limits, SUMMARY_T *summary);
void summary_at(SUMMARY_T *summary, int64_t now);
SENDER_T *fleet_restore(FLEET_T *fleet, const SENDER_T *saved);
int fleet_pull_back(FLEET_T *fleet, int64_t latest, int64_t now);
void fleet_rules_changed(FLEET_T *fleet);
int fleet_summary(const FLEET_T *fleet, int64_t now, const LIMITS_T *limits, SUMMARY_T *summaries);
int trouble_rank(SENDER_STATE state);
int summary_rank(const SUMMARY_T *summary);
const char *state_name(SENDER_STATE state);
bool only_takes(const ONLY_T *only, uint32_t rid);
int link_dbm(uint8_t lqi);
// recent_dbm     - the mean dBm of the sender's latest RECENT_COUNT packets
double recent_dbm(const SENDER_T *sender);
