/*
 * Holds the one input state through which lines already read pass into the fleet. take_start must
 * come first, as it sets the fleet, the filter and the horizon that take_read works with. After
 * it, each call of take_read_line updates the fleet, adds a kept packet to its sender's history
 * and then says what the counters call for. taken_input hands out the same state, so a caller can
 * move the horizon while the input runs.
 */
#include "tools/senders/read/take.h"

#include <string.h>

#include "tools/capture/json_record.h"
#include "tools/capture/say.h"
#include "tools/senders/core/history.h"

static FLEET_INPUT_T input;
static bool quiet;
// One flag a message, for the whole run of the program: take_start leaves them alone, so a second
// input does not repeat what the first one said.
static bool told_full, told_future, told_refused;

// The filter is kept as a pointer into the reading's options, which must therefore outlive the
// input. Clearing the rest also drops the count of times passed over, while the totals belong to
// the fleet and stay.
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

// A second reading says nothing: the first said it all.
static void tell(const FLEET_T *fleet) {
    if (quiet) return;
    // The counters never fall back within an input, so this condition holds for every later line
    // too; the flag given to say_once is what keeps the message single.
    if (fleet->totals.turned_away)
        (void)say_once(&told_full,
                       "quellbeam-senders: %d senders kept: the packets of others are counted, "
                       "their senders not kept",
                       MAX_SENDERS);
    if (input.passed_over)
        (void)say_once(&told_future,
                       "quellbeam-senders: %s is more than a day after the clock: times such as "
                       "this are passed over",
                       input.first_passed);
    if (fleet->totals.refused_records)
        (void)say_once(&told_refused, "%s",
                       json_records_read()
                           ? "quellbeam-senders: JSON records refused: a line that begins as a "
                             "JSON object but is no record is counted in refused_records"
                           : "quellbeam-senders: this build reads no JSON records: they are "
                             "counted in refused_records");
}

SENDER_T *take_read_line(const LINE_READ_T *read) {
    SENDER_T *sender = take_read(&input, read);
    // History runs parallel to the senders: the place of a sender is its distance from the start
    // of the array, so the sender at senders + 3 has history[3]. The pointer must thus be one into
    // this fleet's array.
    if (sender)
        history_record(&input.fleet->history[sender - input.fleet->senders], read->time,
                       &read->echo.packet);
    // Told after lines without a sender as well, since a packet turned away, a time passed over or
    // a refused record may leave none.
    tell(input.fleet);
    return sender;
}
