#include "tools/senders/read/reading.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "platform/streams.h"
#include "platform/terminal.h"
#include "tools/capture/input.h"
#include "tools/capture/json_record.h"
#include "tools/capture/mqtt.h"
#include "tools/senders/core/history.h"
#include "tools/senders/out/http.h"
#include "tools/senders/out/keeping.h"
#include "tools/senders/out/prom_file.h"
#include "tools/senders/out/publisher.h"
#include "tools/senders/out/shell.h"
#include "tools/senders/read/input.h"
#include "tools/senders/read/subscription.h"

enum { TICK_MS = 1000, FILE_BUFFER_SIZE = 16384, PATH_TEXT_SIZE = 4096 + 160 };

// No capture comes from the future: a time more than a day after the clock
// (a day covers any zone's offset and a clock set wrong by hours) is a
// stray stamp, and passed over.
static const int64_t HORIZON_SECONDS = 86400;

// A file of the merge: the capture reader of its lines, its next line read
// ahead, and the time of its latest line with one, which a line without a
// time follows. Its buffer is a quarter of the live input's, since up to
// MAX_MERGED of them are open at once.
struct MERGED_T {
    int fd; // -1 once read to its end
    const char *path;
    INPUT_T source;
    bool has_line;
    LINE_READ_T read; // of source.line
    int64_t after;
    bool late;   // opened after the merge began, when another file ended
    ZONE_T zone; // its own, as quellbeam-decode would read it alone
    char buffer[FILE_BUFFER_SIZE];
};

// The live input (standard input or a subscription) and its buffer, and
// what the lines of every input have made of the fleet so far.
static INPUT_T live;
static char live_buffer[INPUT_SIZE];
static FLEET_INPUT_T input;
static bool told_full, told_future, told_late, told_refused;
static void (*look_again)(const FLEET_INPUT_T *input, const SENDER_T *sender);

static MERGED_T merged[MAX_MERGED];
static int next_named;        // the place among the files of the next to open
static int opened;            // files that the first reading opened
static bool all_read;         // every file so far opened and read
static int64_t files_horizon; // of the first reading, so that the second sees the same
static int64_t merged_latest; // the latest time taken from the files

// Ctrl-C and SIGTERM end a reading of the files at its next read, or in
// one: the lines read until then are taken, in their order, but a line that
// the stop cut is no line, and a read or an open that it broke off is no
// failure.
static bool stopped(void) {
    return stop_signal() != 0;
}

static void tell_once(bool *told, const char *text) {
    if (*told || look_again) return;
    (void)fputs(text, stderr);
    *told = true;
}

// streaming: from standard input or a subscription, where a packet is news.
static void take(READING_T *reading, const LINE_READ_T *read, bool streaming) {
    SENDER_T *sender = take_read(&input, read);
    if (sender)
        history_record(&reading->fleet->history[sender - reading->fleet->senders], read->time,
                       &read->echo.packet);
    if (look_again) look_again(&input, sender);
    if (sender && streaming) {
        // The clock of the ticks, which time(NULL) may lag by a second.
        VIEW_T view = {reading->fleet, clock_now_ms() / TICK_MS, &reading->options->limits};
        alerts_heard(&view, sender);
        publisher_heard(&view, sender);
        http_heard(&view, sender);
    }
    char text[160];
    if (reading->fleet->totals.turned_away && !told_full) {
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
    if (reading->fleet->totals.refused_records)
        tell_once(&told_refused,
                  json_records_read()
                      ? "quellbeam-senders: JSON records refused: a line that begins as a JSON "
                        "object but is no record is counted in refused_records\n"
                      : "quellbeam-senders: this build reads no JSON records: they are counted in "
                        "refused_records\n");
}

// The monitor's own errors go to the form as they came: without them, a
// monitor that cannot open its port leaves a view of no senders and no why.
static void take_line_of(READING_T *reading, const LINE_T *line) {
    LINE_READ_T read;
    read_line(&input, &input.zone, line, &read);
    take(reading, &read, true);
    if (read.report == MONITOR_ERROR && reading->form->failed) reading->form->failed(line->text);
}

static void start_input(READING_T *reading, int64_t horizon) {
    memset(&input, 0, sizeof input);
    input.fleet = reading->fleet;
    input.only = &reading->options->only;
    input.horizon = horizon;
}

static void close_file(MERGED_T *file) {
    if (file->fd >= 0) stream_close(file->fd); // only read from: nothing to lose
    file->fd = -1;
}

// The file's next line into its reader's line; false at its end. A read
// that fails ends the file there, with a message.
static bool next_file_line(MERGED_T *file) {
    if (file->fd < 0) return false;
    for (;;) {
        switch (input_next(&file->source, -1)) {
        case INPUT_LINE:
            return true;
        case INPUT_IDLE:
            continue; // a pipe named as a file: the read waits for its writer
        case INPUT_ERROR:
            if (stopped()) break;
            if (!look_again)
                (void)fprintf(stderr, "quellbeam-senders: read(\"%s\"): %s\n", file->path,
                              strerror(errno));
            all_read = false;
            break;
        case INPUT_END:
            break;
        }
        close_file(file);
        return false;
    }
}

static bool advance(MERGED_T *file) {
    file->has_line = next_file_line(file);
    if (file->has_line) read_line(&input, &file->zone, &file->source.line, &file->read);
    return file->has_line;
}

// The next named file that can be opened, into place, with its first line
// read ahead; false when none is left. A file that cannot be opened costs
// only itself and one message.
static bool open_next(READING_T *reading, MERGED_T *file) {
    while (next_named < reading->options->file_count && !stopped()) {
        const char *path = reading->options->files[next_named++];
        file->fd = stream_open(path);
        if (file->fd < 0) {
            if (stopped()) return false;
            if (!look_again)
                (void)fprintf(stderr, "quellbeam-senders: open(\"%s\"): %s\n", path,
                              strerror(errno));
            all_read = false;
            continue;
        }
        if (!look_again) opened++;
        file->path = path;
        input_start(&file->source, file->fd, file->buffer, sizeof file->buffer);
        file->has_line = false;
        file->after = INT64_MIN;
        file->late = false;
        memset(&file->zone, 0, sizeof file->zone);
        if (advance(file)) return true;
        close_file(file); // cut short by a stop
    }
    return false;
}

// The file whose line comes next: the earliest time, where a line without
// one has the time of the line before it in its file; of equal times, the
// line of the file in the lower place.
static MERGED_T *earliest(int count) {
    MERGED_T *first = NULL;
    int64_t first_time = 0;
    for (int i = 0; i < count; i++) {
        MERGED_T *file = &merged[i];
        if (!file->has_line) continue;
        int64_t time = file->read.kind == PLAIN_LINE ? file->after : file->read.time;
        if (!first || time < first_time) {
            first = file;
            first_time = time;
        }
    }
    return first;
}

// A file that joined the merge late and goes back before what was taken
// cannot be put in its place: said once.
static void check_late(const MERGED_T *file) {
    if (file->read.kind == PLAIN_LINE) return;
    if (file->late && file->read.time < merged_latest && !told_late) {
        char text[PATH_TEXT_SIZE];
        (void)snprintf(text, sizeof text,
                       "quellbeam-senders: %s: earlier than lines already read, as more than %d "
                       "files were named: it is read out of time order\n",
                       file->path, MAX_MERGED);
        tell_once(&told_late, text);
    }
    if (file->read.time > merged_latest) merged_latest = file->read.time;
}

// The files still open, as when the merge ends before their ends.
static void close_merged(int count) {
    for (int i = 0; i < count; i++) {
        close_file(&merged[i]);
        merged[i].has_line = false;
    }
}

bool read_files(READING_T *reading) {
    if (!look_again) {
        files_horizon = clock_now() + HORIZON_SECONDS;
        opened = 0;
    }
    start_input(reading, files_horizon);
    next_named = 0;
    all_read = true;
    merged_latest = INT64_MIN;
    int count = 0;
    while (count < MAX_MERGED && open_next(reading, &merged[count]))
        count++;
    for (MERGED_T *file; (file = earliest(count)) != NULL;) {
        check_late(file);
        take(reading, &file->read, false);
        if (file->read.kind != PLAIN_LINE) file->after = file->read.time;
        if (!advance(file) && open_next(reading, file)) file->late = true;
    }
    close_merged(count);
    reading->now = input.latest;
    return all_read;
}

void read_files_again(READING_T *reading,
                      void (*look)(const FLEET_INPUT_T *input, const SENDER_T *sender)) {
    look_again = look;
    (void)read_files(reading); // what fails was said the first time
    look_again = NULL;
}

int files_opened(void) {
    return opened;
}

static void tick(READING_T *reading, int64_t now) {
    input.horizon = now + HORIZON_SECONDS;
    VIEW_T view = {reading->fleet, now, &reading->options->limits};
    alerts_check(&view);
    // After the alerts, so that the state saved knows what they said.
    keeping_tick(&view);
    prom_tick(&view);
    publisher_tick(&view);
    http_tick(&view);
    reading->form->show(&view);
}

// The live input to its end, or to a stop or a login that a broker
// refused, with a tick whenever a second is over.
static int read_live(READING_T *reading) {
    start_input(reading, clock_now() + HORIZON_SECONDS);
    int64_t next_tick = 0; // the form shows at once
    for (;;) {
        int64_t ms = clock_now_ms();
        if (ms >= next_tick || terminal_resized()) {
            tick(reading, ms / TICK_MS);
            next_tick = (ms / TICK_MS + 1) * TICK_MS;
        }
        // A broker that refused the login has said why.
        if (mqtt_refused()) break;
        // A stop ends the input at its next read: the lines read are taken.
        INPUT_EVENT event = input_next(&live, publisher_wait((int)(next_tick - ms)));
        // The publisher's turn comes after every wait, and before the next.
        if (event != INPUT_LINE || input_taken(&live)) publisher_serve();
        if (event == INPUT_LINE) take_line_of(reading, &live.line);
        if (event == INPUT_END) break;
        if (event == INPUT_ERROR) {
            (void)fprintf(stderr, "quellbeam-senders: read(): %s\n", strerror(errno));
            reading->now = clock_now();
            return -1;
        }
    }
    reading->now = clock_now();
    if (stop_signal()) return stop_signal();
    return mqtt_refused() ? -1 : 0; // a refusal is said by the link
}

int read_standard_input(READING_T *reading) {
    input_standard(&live, live_buffer, sizeof live_buffer);
    return read_live(reading);
}

int read_subscription(READING_T *reading) {
    input_pushed(&live, live_buffer, sizeof live_buffer);
    if (!subscription_open(reading->options, &live, reading->form)) return -1;
    int result = read_live(reading);
    subscription_close();
    return result;
}
