#include "tools/senders/read/take.h"

#include <stdio.h>
#include <string.h>

#include "tools/capture/json_record.h"
#include "tools/senders/core/history.h"

static FLEET_INPUT_T input;
static bool quiet;
static bool told_full, told_future, told_refused;

void take_start(const READING_T *reading, int64_t horizon, bool quiet_reading) {
    memset(&input, 0, sizeof input);
    input.fleet = reading->fleet;
    input.only = &reading->options->only;
    input.horizon = horizon;
    quiet = quiet_reading;
}

FLEET_INPUT_T *taken_input(void) {
    return &input;
}

static void tell_once(bool *told, const char *text) {
    if (*told || quiet) return;
    (void)fputs(text, stderr);
    *told = true;
}

static void tell(const FLEET_T *fleet) {
    char text[160];
    if (fleet->totals.turned_away && !told_full) {
        (void)snprintf(text, sizeof text,
                       "quellbeam-senders: %d senders kept: the packets of others are counted, "
                       "their senders not kept\n",
                       MAX_SENDERS);
        tell_once(&told_full, text);
    }
    if (input.passed_over && !told_future) {
        (void)snprintf(text, sizeof text,
                       "quellbeam-senders: %s is more than a day after the clock: times such as "
                       "this are passed over\n",
                       input.first_passed);
        tell_once(&told_future, text);
    }
    if (fleet->totals.refused_records)
        tell_once(&told_refused,
                  json_records_read()
                      ? "quellbeam-senders: JSON records refused: a line that begins as a JSON "
                        "object but is no record is counted in refused_records\n"
                      : "quellbeam-senders: this build reads no JSON records: they are counted in "
                        "refused_records\n");
}

SENDER_T *take_read_line(const LINE_READ_T *read) {
    SENDER_T *sender = take_read(&input, read);
    if (sender)
        history_record((int)(sender - input.fleet->senders), read->time, &read->echo.packet);
    tell(input.fleet);
    return sender;
}
