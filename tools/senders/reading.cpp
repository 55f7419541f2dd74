/*
 * Reads captures from files or standard input in chunks, cuts them into lines and takes each line
 * into the fleet. Both ways share one chunk, one line under assembly and one input state, so only
 * one reading can run at a time. Bytes go through take_bytes to take, and take_end closes what is
 * left at the end. Standard input also has a tick each second, which checks the alerts and shows
 * the form; files do neither and leave the time of their latest line as the reading's now.
 */
#include "tools/senders/reading.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "platform/streams.h"
#include "platform/terminal.h"
#include "tools/capture/json_record.h"
#include "tools/capture/line.h"
#include "tools/senders/alerts.h"
#include "tools/senders/input.h"

enum { CHUNK_SIZE = 65536, TICK_MS = 1000 };

static char chunk[CHUNK_SIZE];
// The line under assembly. It outlives a chunk, so a line cut by the end of one chunk goes on in
// the next.
static LINE_T line;
static FLEET_INPUT_T input;
static bool told_full;
static bool told_refused;
// Set only while read_files_again runs. Besides being called for each line, it marks the second
// pass, in which failures to open or read are not said again.
static void (*look_again)(const FLEET_INPUT_T *input, const SENDER_T *sender);

static void tell_refused(void) {
    if (json_records_read())
        (void)fprintf(stderr, "quellbeam-senders: JSON records refused: a line that begins as a "
                              "JSON object but is no record is counted in refused_records\n");
    else
        (void)fprintf(stderr, "quellbeam-senders: this build reads no JSON records: they are "
                              "counted in refused_records\n");
}

// Takes the finished line. The callback sees every line, with a NULL sender where no packet was
// kept; the alerts want a sender and a live input.
static void take(READING_T *reading, bool alerting) {
    SENDER_T *sender = take_line(&input, &line);
    if (look_again) look_again(&input, sender);
    if (sender && alerting) {
        // The clock is read anew for each packet, so an alert is judged at the moment the packet
        // came, not at the last tick.
        VIEW_T view = {reading->fleet, clock_now(), &reading->options->limits};
        alerts_heard(&view, sender);
    }
    if (reading->fleet->totals.turned_away && !told_full) {
        (void)fprintf(stderr,
                      "quellbeam-senders: %d senders kept: the packets of others are counted, "
                      "their senders not kept\n",
                      MAX_SENDERS);
        told_full = true;
    }
    if (reading->fleet->totals.refused_records && !told_refused) {
        tell_refused();
        told_refused = true;
    }
}

// Each round uses up the bytes to the end of a line or of the chunk. A chunk with one and a half
// lines calls take once and leaves the half in the static line.
static void take_bytes(READING_T *reading, const char *bytes, size_t size, bool alerting) {
    while (size > 0) {
        bool ended;
        size_t taken = line_take(&line, bytes, size, &ended);
        bytes += taken;
        size -= taken;
        if (ended) take(reading, alerting);
    }
}

// The last line may lack its line end.
static void take_end(READING_T *reading, bool alerting) {
    if (line_end(&line)) take(reading, alerting);
    // Cleared so that the next file starts on an empty line and is not joined to the last line of
    // this one.
    memset(&line, 0, sizeof line);
}

static bool read_file(READING_T *reading, const char *path) {
    FILE *file = fopen(path, "rb");
    if (!file) {
        if (!look_again)
            (void)fprintf(stderr, "quellbeam-senders: open(\"%s\"): %s\n", path, strerror(errno));
        return false;
    }
    size_t got;
    // fread gives 0 both at the end and on an error, so ferror has to tell them apart afterwards.
    // What came before an error has been taken by then and stays in the fleet.
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        take_bytes(reading, chunk, got, false);
    bool failed = ferror(file);
    if (failed && !look_again)
        (void)fprintf(stderr, "quellbeam-senders: read(\"%s\"): %s\n", path, strerror(errno));
    (void)fclose(file); // only read from: nothing to lose
    // Done after a failed read too, or its unfinished line would run into the next file.
    take_end(reading, false);
    return !failed;
}

bool read_files(READING_T *reading) {
    input.fleet = reading->fleet;
    // False once a file fails, but the call stands before the && in the loop, so the files after a
    // faulty one are still read.
    bool all = true;
    for (int i = 0; i < reading->options->file_count; i++)
        all = read_file(reading, reading->options->files[i]) && all;
    reading->now = input.latest;
    return all;
}

void read_files_again(READING_T *reading,
                      void (*look)(const FLEET_INPUT_T *input, const SENDER_T *sender)) {
    look_again = look;
    (void)read_files(reading); // what fails was said the first time
    // Reset, or a later reading would go on calling look and keep its failures to itself.
    look_again = NULL;
}

// One view serves both calls, so the alerts and the form judge the senders at the same second.
static void tick(READING_T *reading, int64_t now) {
    VIEW_T view = {reading->fleet, now, &reading->options->limits};
    alerts_check(&view);
    reading->form->show(&view);
}

int read_standard_input(READING_T *reading) {
    input.fleet = reading->fleet;
    // Packets raise alerts only when the options name a shell.
    bool alerting = reading->options->shell != NULL;
    int64_t next_tick = 0; // the form shows at once
    for (;;) {
        int64_t ms = clock_now_ms();
        if (ms >= next_tick || terminal_resized()) {
            tick(reading, ms / TICK_MS);
            // The next full second of the clock, not a second from now, so that ticks do not
            // drift: at 12345 ms the next is 13000, and the wait below is at most 655 ms. The wait
            // is thus always above 0 and never more than 1000.
            next_tick = (ms / TICK_MS + 1) * TICK_MS;
        }
        // Looked at on each round, before waiting. A stop leaves without take_end, so a line still
        // lacking its end is not taken.
        if (stop_signal()) {
            reading->now = clock_now();
            return stop_signal();
        }
        int ready = input_wait((int)(next_tick - ms));
        // A timeout or a signal leads back to the top, where the tick, a resized terminal and a
        // stop are looked at.
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        // A failed wait becomes a failed read, with errno still that of the wait, so one message
        // serves both.
        int got = ready < 0 ? -1 : input_read(chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            (void)fprintf(stderr, "quellbeam-senders: read(): %s\n", strerror(errno));
            return -1;
        }
        take_bytes(reading, chunk, (size_t)got, alerting);
    }
    // Reached only at the end of the input, where the last line may still be waiting for its end.
    take_end(reading, alerting);
    reading->now = clock_now();
    return 0;
}
