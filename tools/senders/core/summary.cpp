// A sender's values at a moment (fleet.h): what its packets make of them,
// and what the time makes of those; the states' names and order.
#include <math.h>

#include <iterator>

#include "tools/senders/core/fleet.h"
#include "tools/senders/core/rhythm.h"
#include "tools/senders/core/rules.h"
#include "tools/senders/core/trend.h"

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

// The line of the trend's window, or of its last TREND_RECENT seconds where
// that departs from it by more than three of its standard errors and by
// KNEE_MV_DAY: the battery fell off a knee, or levelled. A smaller change
// moves a forecast of months by days, and the week's line is the steadier,
// against a day's steps of whole millivolts too.
static void battery_fit(const SENDER_T *sender, FIT_T *fit) {
    trend_fit(&sender->trend, sender->last_time - TREND_WINDOW, sender->last_time, fit);
    FIT_T recent;
    trend_fit(&sender->trend, sender->last_time - TREND_RECENT, sender->last_time, &recent);
    double departs = fabs(recent.slope - fit->slope);
    bool apart = recent.fitted && recent.earliest > fit->earliest &&
                 departs > 3 * recent.slope_error && departs * 86400 > KNEE_MV_DAY;
    if (apart) *fit = recent;
}

// The seconds that the fitted packets span: from the first of them that the
// trend can have, to the latest.
static int64_t fit_span(const SENDER_T *sender, const FIT_T *fit) {
    int64_t first =
        sender->first_time > sender->battery_since ? sender->first_time : sender->battery_since;
    if (fit->earliest > first) first = fit->earliest;
    return sender->last_time - first;
}

// The days until the line reaches the low limit, when it falls by more than
// two of its standard errors over a day of packets at least; none once the
// battery is below it.
static void forecast(const FIT_T *fit, int64_t span, const LIMITS_T *limits, SUMMARY_T *summary) {
    summary->has_forecast = fit->fitted && span >= FORECAST_SPAN && fit->slope < 0 &&
                            -fit->slope > 2 * fit->slope_error;
    if (!summary->has_forecast) return;
    double above = fit->at_latest - limits->low_mv;
    summary->low_in_days = above > 0 ? above / (-fit->slope * 86400) : 0;
}

static void battery_values(const SENDER_T *sender, const LIMITS_T *limits, SUMMARY_T *summary) {
    FIT_T fit;
    battery_fit(sender, &fit);
    int64_t span = fit_span(sender, &fit);
    summary->has_trend = fit.fitted && span >= TREND_SPAN;
    summary->trend = summary->has_trend ? fit.slope * 86400 : 0;
    summary->low_in_days = 0;
    forecast(&fit, span, limits, summary);
}

void summary_values(const SENDER_T *sender, const LIMITS_T *options, SUMMARY_T *summary) {
    LIMITS_T own = sender_limits(options, sender->rid, &summary->rule);
    const LIMITS_T *limits = &own;
    summary->retired = summary->rule && summary->rule->retired;
    summary->sender = sender;
    summary->has_gaps = sender->gap_count > 0;
    summary->interval = sender->interval;
    link_values(sender, summary);
    battery_values(sender, limits, summary);
    summary->silent_after = silence_limit(sender, limits);
    summary->low = sender->low;
    summary->weak = sender->weak;
    summary->low_since = sender->low_since;
    summary->weak_since = sender->weak_since;
}

// When its state began: a silent sender's silence at its latest packet; a
// well one's at the later of its return from a silence and of its flags'
// end.
static int64_t state_since(const SENDER_T *sender, SENDER_STATE state) {
    switch (state) {
    case STATE_SILENT:
        return sender->last_time;
    case STATE_LOW:
        return sender->low_since;
    case STATE_WEAK:
        return sender->weak_since;
    default:
        return sender->heard_since > sender->well_since ? sender->heard_since : sender->well_since;
    }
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
    summary->since = state_since(sender, summary->state);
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

int summary_rank(const SUMMARY_T *summary) {
    return summary->retired ? (int)STATE_COUNT : trouble_rank(summary->state);
}
