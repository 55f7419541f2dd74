#include "tools/senders/core/verdict.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "platform/platform.h"
#include "tools/senders/core/rules.h"

// A retired sender is no one's trouble: its state is not worth a word.
void verdict(const SUMMARY_T *summary, char *text, size_t size) {
    if (summary->retired) {
        (void)snprintf(text, size, "retired");
        return;
    }
    bool low = summary->low && summary->state != STATE_LOW;
    bool weak = summary->weak && summary->state != STATE_WEAK;
    (void)snprintf(text, size, "%s%s%s", state_name(summary->state), low ? ", low" : "",
                   weak ? ", weak link" : "");
}

const char *state_class(const SUMMARY_T *summary) {
    return summary->retired ? "retired" : state_name(summary->state);
}

// The owner's text as the senders file gave it, which admits no control
// character that could break a row of a form in two (read/senders_file.h).
static bool owner_text(const char *given, char *text, size_t size) {
    (void)snprintf(text, size, "%s", given);
    return text[0] != '\0';
}

bool owner_name(const SUMMARY_T *summary, char *text, size_t size) {
    return owner_text(summary->rule ? summary->rule->name : "", text, size);
}

bool owner_place(const SUMMARY_T *summary, char *text, size_t size) {
    return owner_text(summary->rule ? summary->rule->place : "", text, size);
}

// A byte that continues a character (10xxxxxx) takes no column of its own.
int text_width(const char *text) {
    int width = 0;
    for (const char *c = text; *c; c++)
        width += ((unsigned char)*c & 0xc0) != 0x80;
    return width;
}

// The month's name by hand: strftime's %b follows the locale.
void short_time(char *text, size_t size, int64_t time) {
    static const char *const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm local;
    if (!time || !clock_local(time, &local) || local.tm_mon < 0 || local.tm_mon > 11) {
        (void)snprintf(text, size, "-");
        return;
    }
    (void)snprintf(text, size, "%d %s %02d:%02d", local.tm_mday, MONTHS[local.tm_mon],
                   local.tm_hour, local.tm_min);
}

// Whole days, rounded down: a battery told "low in 7 d" has 7 days at least.
// A sender low already is told so by its state.
void forecast_text(const SUMMARY_T *summary, char *text, size_t size) {
    if (!summary->has_forecast || summary->low)
        (void)snprintf(text, size, "-");
    else if (summary->low_in_days < 1)
        (void)snprintf(text, size, "low in <1 d");
    else
        (void)snprintf(text, size, "low in %" PRId64 " d", (int64_t)summary->low_in_days);
}

void span_text(char *text, size_t size, int64_t seconds) {
    if (seconds >= 86400)
        (void)snprintf(text, size, "%" PRId64 " d %" PRId64 " h", seconds / 86400,
                       seconds / 3600 % 24);
    else if (seconds >= 3600)
        (void)snprintf(text, size, "%" PRId64 " h %" PRId64 " min", seconds / 3600,
                       seconds / 60 % 60);
    else if (seconds >= 60)
        (void)snprintf(text, size, "%" PRId64 " min %" PRId64 " s", seconds / 60, seconds % 60);
    else
        (void)snprintf(text, size, "%" PRId64 " s", seconds);
}

int64_t capture_behind(const SNAPSHOT_T *snapshot, int64_t clock) {
    if (snapshot->count == 0) return 0;
    int64_t latest = snapshot->by_rid[0].sender->last_time, longest = OLD_CAPTURE_SECONDS;
    for (int i = 0; i < snapshot->count; i++) {
        const SUMMARY_T *summary = &snapshot->by_rid[i];
        if (summary->sender->last_time > latest) latest = summary->sender->last_time;
        bool never = summary->silent_after == SILENT_NEVER;
        if (!never && summary->silent_after > longest) longest = summary->silent_after;
    }
    return clock - latest > longest ? clock - latest : 0;
}
