#include "tools/senders/core/rhythm.h"

#include <math.h>

// The ring's gaps, sorted into a copy; their count.
static int sorted_gaps(const SENDER_T *sender, int64_t (&sorted)[GAP_COUNT]) {
    int count = sender->gap_count;
    for (int i = 0; i < count; i++) {
        int64_t gap = sender->gaps[i];
        int j = i;
        for (; j > 0 && sorted[j - 1] > gap; j--)
            sorted[j] = sorted[j - 1];
        sorted[j] = gap;
    }
    return count;
}

static double median_of(const int64_t *sorted, int count) {
    if (!count) return 0;
    if (count % 2) return (double)sorted[count / 2];
    return (sorted[count / 2 - 1] + (double)sorted[count / 2]) / 2;
}

// The interval, and the silence: the greatest of MIN_SILENT, three
// intervals and the margin over the percentile (nearest rank) of its gaps;
// a sender of one transmission has no rhythm to go by (FIRST_SILENT).
static void own_rhythm(SENDER_T *sender) {
    int64_t sorted[GAP_COUNT];
    int count = sorted_gaps(sender, sorted);
    sender->interval = median_of(sorted, count);
    if (count == 0) {
        sender->silent_after = FIRST_SILENT;
        return;
    }
    int rank = (count * SILENT_PERCENTILE + 99) / 100;
    int64_t three = (int64_t)ceil(3 * sender->interval);
    int64_t spread = (int64_t)ceil(SILENT_MARGIN * (double)sorted[rank - 1]);
    int64_t after = three > spread ? three : spread;
    sender->silent_after = after > (int64_t)MIN_SILENT ? after : (int64_t)MIN_SILENT;
}

int64_t silence_limit(const SENDER_T *sender, const LIMITS_T *limits) {
    if (limits->silent > 0) return limits->silent;
    return sender->silent_after ? sender->silent_after : (int64_t)FIRST_SILENT;
}

static void add_gap(SENDER_T *sender, int64_t gap) {
    sender->gaps[sender->gap_next] = gap;
    sender->gap_next = (sender->gap_next + 1) % GAP_COUNT;
    if (sender->gap_count < GAP_COUNT) sender->gap_count++;
}

void rhythm_heard(SENDER_T *sender, int64_t time, const LIMITS_T *limits) {
    int64_t silence = time - sender->last_time;
    // Back from a silence; a sender without a rhythm yet was only new.
    bool rhythm = limits->silent > 0 || sender->gap_count > 0;
    if (rhythm && silence > silence_limit(sender, limits)) sender->heard_since = time;
    if (silence <= limits->burst) return;
    if (silence > sender->silence_max) sender->silence_max = silence;
    add_gap(sender, time - sender->transmission_start);
    sender->transmission_start = time;
    own_rhythm(sender);
}

void rhythm_restored(SENDER_T *sender) {
    if (!sender->transmission_start) sender->transmission_start = sender->last_time;
    if (!sender->heard_since) sender->heard_since = sender->first_time;
    if (!sender->battery_since) sender->battery_since = sender->first_time;
    own_rhythm(sender);
}
