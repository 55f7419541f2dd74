/*
 * Keeps battery readings as sums per time bucket in a ring and fits a line from those sums, so a
 * fit costs the same however many packets came. trend_record clears a place when a newer bucket
 * needs it; trend_fit shifts the buckets of its window to one origin and then centres the totals.
 */
#include "tools/senders/core/trend.h"

#include <math.h>
#include <string.h>

int trend_place(int64_t start) {
    int64_t place = start / TREND_BUCKET_SECONDS % TREND_BUCKETS;
    return (int)(place < 0 ? place + TREND_BUCKETS : place);
}

static int64_t bucket_start(int64_t time) {
    // Rounds down below zero too: with buckets of 100 seconds, -30 gives 0 first and then -100.
    int64_t start = time - time % TREND_BUCKET_SECONDS;
    return time % TREND_BUCKET_SECONDS < 0 ? start - TREND_BUCKET_SECONDS : start;
}

void trend_record(TREND_T *trend, int64_t time, uint16_t pwr) {
    int64_t start = bucket_start(time);
    TREND_BUCKET_T *bucket = &trend->buckets[trend_place(start)];
    // Buckets a whole turn of the ring apart share a place, and their sums must not mix.
    if (bucket->packets && bucket->start > start) return;
    if (!bucket->packets || bucket->start < start) {
        memset(bucket, 0, sizeof *bucket);
        bucket->start = start;
    }
    int64_t t = time - start, p = pwr;
    bucket->packets++;
    bucket->sum_t += t;
    bucket->sum_tt += t * t;
    bucket->sum_p += p;
    bucket->sum_tp += t * p;
    bucket->sum_pp += p * p;
}

// The sums of the window's packets, each bucket's moved to the window's own
// origin, then centred: Stt, Stp and Spp of the textbook.
struct SUMS_T {
    double n, t, tt, p, tp, pp;
};

static void add_bucket(SUMS_T *sums, const TREND_BUCKET_T *bucket, int64_t origin) {
    double o = (double)(bucket->start - origin), n = (double)bucket->packets;
    double t = (double)bucket->sum_t, p = (double)bucket->sum_p;
    sums->n += n;
    sums->t += t + n * o;
    // Offsets 1 and 2 moved by 10 give 5 + 60 + 200 = 265, which is 11 * 11 + 12 * 12.
    sums->tt += (double)bucket->sum_tt + 2 * o * t + n * o * o;
    sums->p += p;
    sums->tp += (double)bucket->sum_tp + o * p;
    sums->pp += (double)bucket->sum_pp;
}

void trend_fit(const TREND_T *trend, int64_t from, int64_t latest, FIT_T *fit) {
    memset(fit, 0, sizeof *fit);
    SUMS_T sums = {};
    int64_t origin = bucket_start(latest);
    fit->earliest = INT64_MAX;
    for (const TREND_BUCKET_T &bucket : trend->buckets) {
        if (!bucket.packets || bucket.start + TREND_BUCKET_SECONDS <= from || bucket.start > latest)
            continue;
        add_bucket(&sums, &bucket, origin);
        fit->packets += bucket.packets;
        if (bucket.start < fit->earliest) fit->earliest = bucket.start;
    }
    // Without packets this is 0 / 0, a NaN that the test of n discards.
    double stt = sums.tt - sums.t * sums.t / sums.n;
    if (sums.n < 2 || stt <= 0) return;
    double stp = sums.tp - sums.t * sums.p / sums.n;
    double spp = sums.pp - sums.p * sums.p / sums.n;
    fit->fitted = true;
    fit->slope = stp / stt;
    double latest_t = (double)(latest - origin);
    fit->at_latest = sums.p / sums.n + fit->slope * (latest_t - sums.t / sums.n);
    double residual = spp - fit->slope * stp;
    // Two packets lie on their line exactly, and rounding can push the residual below zero.
    fit->slope_error = sums.n > 2 && residual > 0 ? sqrt(residual / (sums.n - 2) / stt) : 0;
}
