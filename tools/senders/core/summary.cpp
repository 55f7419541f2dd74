// A sender's values at a moment (fleet.h): what its packets make of them,
// and what the time makes of those; the states' names and order.
#include <math.h>

#include <iterator>

#include "tools/senders/core/fleet.h"

// The median of the ring's gaps, sorted in a copy.
static double median_gap(const SENDER_T *sender) {
    int64_t sorted[GAP_COUNT];
    int count = sender->gap_count;
    for (int i = 0; i < count; i++) {
        int64_t gap = sender->gaps[i];
        int j = i;
        for (; j > 0 && sorted[j - 1] > gap; j--)
            sorted[j] = sorted[j - 1];
        sorted[j] = gap;
    }
    if (count % 2) return sorted[count / 2];
    return (sorted[count / 2 - 1] + (double)sorted[count / 2]) / 2;
}

static void link_values(const SENDER_T *sender, SUMMARY_T *summary) {
    double sum = 0;
    int64_t count = 0;
    summary->dbm_min = summary->dbm_max = 0;
    for (int slot = 0; slot < DBM_COUNT; slot++) {
        if (!sender->dbm_counts[slot]) continue;
        int dbm = DBM_LOWEST + slot;
        if (!count) summary->dbm_min = dbm;
        summary->dbm_max = dbm;
        count += sender->dbm_counts[slot];
        sum += (double)sender->dbm_counts[slot] * dbm;
    }
    summary->dbm_mean = count ? sum / (double)count : 0;
    double squares = 0;
    for (int slot = 0; slot < DBM_COUNT; slot++) {
        double off = DBM_LOWEST + slot - summary->dbm_mean;
        squares += sender->dbm_counts[slot] * off * off;
    }
    summary->dbm_sd = count ? sqrt(squares / (double)count) : 0;
    summary->dbm_last = link_dbm(sender->last_packet.LQI);
    summary->dbm_recent = recent_dbm(sender);
}

// The slope of the least-squares line, in mV a second, times a day.
static void battery_trend(const SENDER_T *sender, SUMMARY_T *summary) {
    double n = (double)sender->packets;
    double spread = n * sender->sum_tt - sender->sum_t * sender->sum_t;
    summary->has_trend = sender->last_time - sender->first_time >= TREND_SPAN && spread > 0;
    summary->trend = summary->has_trend
                         ? (n * sender->sum_tp - sender->sum_t * sender->sum_p) / spread * 86400
                         : 0;
}

// Three intervals of its own and MIN_SILENT at least, unless the user set
// the silence; a sender of fewer than two gaps (three transmissions) has no
// interval to go by.
static int64_t silent_after(const SENDER_T *sender, const SUMMARY_T *summary,
                            const LIMITS_T *limits) {
    if (limits->silent > 0) return limits->silent;
    if (sender->gap_count < 2) return MIN_SILENT;
    int64_t three = (int64_t)ceil(3 * summary->interval);
    return three > (int64_t)MIN_SILENT ? three : (int64_t)MIN_SILENT;
}

void summary_values(const SENDER_T *sender, const LIMITS_T *limits, SUMMARY_T *summary) {
    summary->sender = sender;
    summary->has_gaps = sender->gap_count > 0;
    summary->interval = summary->has_gaps ? median_gap(sender) : 0;
    link_values(sender, summary);
    battery_trend(sender, summary);
    summary->silent_after = silent_after(sender, summary, limits);
    summary->low = sender->low;
    summary->weak = sender->weak;
}

void summary_at(SUMMARY_T *summary, int64_t now) {
    const SENDER_T *sender = summary->sender;
    summary->age = now > sender->last_time ? now - sender->last_time : 0;
    summary->silence_max = summary->age > sender->silence_max ? summary->age : sender->silence_max;
    if (summary->age > summary->silent_after)
        summary->state = STATE_SILENT;
    else if (sender->low)
        summary->state = STATE_LOW;
    else if (sender->weak)
        summary->state = STATE_WEAK;
    else
        summary->state = STATE_OK;
}

void sender_summary(const SENDER_T *sender, int64_t now, const LIMITS_T *limits,
                    SUMMARY_T *summary) {
    summary_values(sender, limits, summary);
    summary_at(summary, now);
}

const char *state_name(SENDER_STATE state) {
    static const char *const NAMES[] = {"ok", "silent", "low", "weak"};
    static_assert(std::size(NAMES) == STATE_COUNT, "every state named");
    return NAMES[state];
}

// Insertion sort, which needs no memory: the forms sort at most once a
// second, and MAX_SENDERS is small.
int fleet_summary(const FLEET_T *fleet, int64_t now, const LIMITS_T *limits, SUMMARY_T *summaries) {
    for (int i = 0; i < fleet->count; i++) {
        uint32_t rid = fleet->senders[i].rid;
        int j = i;
        for (; j > 0 && summaries[j - 1].sender->rid > rid; j--)
            summaries[j] = summaries[j - 1];
        sender_summary(&fleet->senders[i], now, limits, &summaries[j]);
    }
    return fleet->count;
}

// Silent first, then low, weak and ok.
int trouble_rank(SENDER_STATE state) {
    static const int RANKS[] = {3, 0, 1, 2};
    static_assert(std::size(RANKS) == STATE_COUNT, "every state ranked");
    return RANKS[state];
}
