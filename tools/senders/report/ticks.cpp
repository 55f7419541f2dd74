#include "tools/senders/report/ticks.h"

#include <stdio.h>
#include <string.h>

#include <iterator>

#include "tools/capture/stamp.h"

enum { DAY = 86400 };

static const int64_t YEAR = 31556952; // seconds, the mean of the Gregorian calendar

enum STEP_UNIT { SECONDS, MINUTES, HOURS, DAYS, WEEKS, MONTHS, YEARS };

// The steps in order of length; those of months and years by their mean
// length, which is all that choosing one needs.
static const struct {
    STEP_UNIT unit;
    int count;
    int64_t seconds;
} STEPS[] = {
    {SECONDS, 1, 1},         {SECONDS, 2, 2},          {SECONDS, 5, 5},
    {SECONDS, 10, 10},       {SECONDS, 15, 15},        {SECONDS, 30, 30},
    {MINUTES, 1, 60},        {MINUTES, 2, 120},        {MINUTES, 5, 300},
    {MINUTES, 10, 600},      {MINUTES, 15, 900},       {MINUTES, 30, 1800},
    {HOURS, 1, 3600},        {HOURS, 2, 7200},         {HOURS, 3, 10800},
    {HOURS, 6, 21600},       {HOURS, 12, 43200},       {DAYS, 1, DAY},
    {DAYS, 2, 2 * DAY},      {WEEKS, 1, 7 * DAY},      {WEEKS, 2, 14 * DAY},
    {MONTHS, 1, 2629746},    {MONTHS, 2, 5259492},     {MONTHS, 3, 7889238},
    {MONTHS, 6, 15778476},   {YEARS, 1, 31556952},     {YEARS, 2, 63113904},
    {YEARS, 5, 157784760},   {YEARS, 10, 315569520},   {YEARS, 20, 631139040},
    {YEARS, 50, 1577847600}, {YEARS, 100, 3155695200},
};

static const char *const MONTH_NAMES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct CIVIL_T {
    int64_t year;
    int month, day, hour, minute, second;
};

static int64_t floor_div(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The date of a day since 1970-01-01 in the proleptic Gregorian calendar.
static void civil_of_day(int64_t days, CIVIL_T *civil) {
    days += 719468;
    int64_t era = floor_div(days, 146097);
    int64_t of_era = days - era * 146097;
    int64_t year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    int64_t of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int64_t shifted_month = (5 * of_year + 2) / 153; // from March
    civil->day = (int)(of_year - (153 * shifted_month + 2) / 5 + 1);
    civil->month = (int)(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    civil->year = year_of_era + era * 400 + (civil->month <= 2);
}

int64_t round_down(int64_t time, int64_t step, int64_t offset) {
    return floor_div(time + offset, step) * step - offset;
}

static void civil_of(int64_t local, CIVIL_T *civil) {
    int64_t day = floor_div(local, DAY), second = local - day * DAY;
    civil_of_day(day, civil);
    civil->hour = (int)(second / 3600);
    civil->minute = (int)(second / 60 % 60);
    civil->second = (int)(second % 60);
}

void local_text(char *buffer, size_t size, int64_t time, int64_t offset) {
    CIVIL_T c;
    civil_of(time + offset, &c);
    (void)snprintf(buffer, size, "%04lld-%02d-%02d %02d:%02d:%02d", (long long)c.year, c.month,
                   c.day, c.hour, c.minute, c.second);
}

static void label_tick(TIME_TICK_T *tick, STEP_UNIT unit, int64_t offset) {
    CIVIL_T c;
    civil_of(tick->time + offset, &c);
    const char *month = MONTH_NAMES[c.month - 1];
    char *label = tick->label, *context = tick->context;
    size_t size = TICK_TEXT_SIZE;
    switch (unit) {
    case SECONDS:
        (void)snprintf(label, size, "%02d:%02d:%02d", c.hour, c.minute, c.second);
        (void)snprintf(context, size, "%s %d", month, c.day);
        break;
    case MINUTES:
    case HOURS:
        (void)snprintf(label, size, "%02d:%02d", c.hour, c.minute);
        (void)snprintf(context, size, "%s %d", month, c.day);
        break;
    case DAYS:
    case WEEKS:
        (void)snprintf(label, size, "%s %d", month, c.day);
        (void)snprintf(context, size, "%lld", (long long)c.year);
        break;
    case MONTHS:
        (void)snprintf(label, size, "%s", month);
        (void)snprintf(context, size, "%lld", (long long)c.year);
        break;
    case YEARS:
        (void)snprintf(label, size, "%lld", (long long)c.year);
        context[0] = '\0';
        break;
    }
}

// Steps of a fixed length, from a round moment of local time: midnight, or
// for weeks a Monday (1970-01-01 was a Thursday).
static int fixed_ticks(int64_t from, int64_t to, int64_t step, STEP_UNIT unit, int64_t *locals) {
    int64_t base = unit == WEEKS ? -3 * DAY : 0;
    int count = 0;
    for (int64_t local = base + (floor_div(from - base - 1, step) + 1) * step;
         local <= to && count < MAX_TIME_TICKS; local += step)
        locals[count++] = local;
    return count;
}

// The first day of every count-th month, day by day: a span of these steps
// is a few years at most.
static int month_ticks(int64_t from, int64_t to, int64_t count_of, int64_t *locals) {
    int count = 0;
    for (int64_t day = floor_div(from + DAY - 1, DAY); day * DAY <= to && count < MAX_TIME_TICKS;
         day++) {
        CIVIL_T c;
        civil_of_day(day, &c);
        if (c.day == 1 && (c.month - 1) % count_of == 0) locals[count++] = day * DAY;
    }
    return count;
}

// The day since 1970-01-01 of the first of January of year.
static int64_t new_year(int64_t year) {
    return days_from_civil(year, 1, 1);
}

// The first of January of every count-th year, year by year: a span may
// hold millions of years.
static int year_ticks(int64_t from, int64_t to, int64_t count_of, int64_t *locals) {
    CIVIL_T c;
    civil_of_day(floor_div(from + DAY - 1, DAY), &c);
    int64_t year = -floor_div(-c.year, count_of) * count_of;
    if (new_year(year) * DAY < from) year += count_of;
    int count = 0;
    for (; new_year(year) * DAY <= to && count < MAX_TIME_TICKS; year += count_of)
        locals[count++] = new_year(year) * DAY;
    return count;
}

// The at-th of 1, 2, 5, 10, 20, 50, ...
static int64_t nice_step(int at) {
    static const int64_t NICE[] = {1, 2, 5};
    int64_t power = 1;
    for (int i = 0; i < at / 3; i++)
        power *= 10;
    return NICE[at % 3] * power;
}

int time_ticks(int64_t start, int64_t span, int64_t offset, TIME_TICK_T *ticks) {
    size_t step = 0;
    while (step + 1 < std::size(STEPS) && span / STEPS[step].seconds >= MAX_TIME_TICKS)
        step++;
    STEP_UNIT unit = STEPS[step].unit;
    int64_t count_of = STEPS[step].count;
    // Beyond a century, 200 years, 500, 1000 and so on.
    for (int at = 7; unit == YEARS && span / (count_of * YEAR) >= MAX_TIME_TICKS; at++)
        count_of = nice_step(at);
    int64_t from = start + offset, to = start + span + offset, locals[MAX_TIME_TICKS];
    int count = unit == MONTHS  ? month_ticks(from, to, count_of, locals)
                : unit == YEARS ? year_ticks(from, to, count_of, locals)
                                : fixed_ticks(from, to, STEPS[step].seconds, unit, locals);
    for (int i = 0; i < count; i++) {
        ticks[i].time = locals[i] - offset;
        label_tick(&ticks[i], unit, offset);
    }
    // Context only where it changes, compared from the end back, before the
    // one before is emptied.
    for (int i = count - 1; i > 0; i--)
        if (strcmp(ticks[i].context, ticks[i - 1].context) == 0) ticks[i].context[0] = '\0';
    return count;
}

int64_t offset_at(const OFFSETS_T *offsets, int64_t time) {
    int at = 0;
    while (at + 1 < offsets->count && offsets->from[at + 1] <= time)
        at++;
    return offsets->offset[at];
}

void offset_text(char *buffer, size_t size, int64_t offset) {
    int64_t minutes = (offset < 0 ? -offset : offset) / 60;
    (void)snprintf(buffer, size, "%c%02d:%02d", offset < 0 ? '-' : '+', (int)(minutes / 60 % 100),
                   (int)(minutes % 60));
}

// The ticks of the first offset, each moved to the same local time in the
// offset of its own time, and those that it moves out of the span left
// out; a tick's offset kept where it is new.
int zone_ticks(int64_t start, int64_t span, const OFFSETS_T *offsets, TIME_TICK_T *ticks) {
    int64_t base = offsets->offset[0];
    int count = time_ticks(start, span, base, ticks), kept = 0;
    int64_t before = base;
    for (int i = 0; i < count; i++) {
        TIME_TICK_T tick = ticks[i];
        int64_t offset = offset_at(offsets, tick.time);
        tick.time += base - offset;
        if (tick.time < start || tick.time > start + span) continue;
        tick.offset[0] = '\0';
        if (offsets->count > 1 && (kept == 0 || offset != before))
            offset_text(tick.offset, sizeof tick.offset, offset);
        before = offset;
        ticks[kept++] = tick;
    }
    return kept;
}

int64_t ceil_div(int64_t a, int64_t b) {
    return -floor_div(-a, b);
}

void value_ticks(int64_t least, int64_t most, VALUE_TICKS_T *ticks) {
    if (most <= least) {
        least -= 1;
        most = least + 2;
    }
    int64_t step = 1;
    for (int at = 1; ceil_div(most, step) - floor_div(least, step) > 5; at++)
        step = nice_step(at);
    ticks->step = step;
    ticks->low = floor_div(least, step) * step;
    ticks->high = ceil_div(most, step) * step;
}
