// The files of the options read as one stream in the order of their times
// (reading.h).
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "platform/streams.h"
#include "tools/capture/input.h"
#include "tools/capture/say.h"
#include "tools/senders/read/reading.h"
#include "tools/senders/read/take.h"

enum { FILE_BUFFER_SIZE = 16384 };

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

static MERGED_T merged[MAX_MERGED];
static int next_named;        // the place among the files of the next to open
static int opened;            // files that the first reading opened
static bool all_read;         // every file so far opened and read
static int64_t files_horizon; // of the first reading, so that the second sees the same
static int64_t merged_latest; // the latest time taken from the files
static bool told_late;
static void (*look_again)(const FLEET_INPUT_T *input, const SENDER_T *sender);

// Ctrl-C and SIGTERM end a reading of the files at its next read, or in
// one: the lines read until then are taken, in their order, but a line that
// the stop cut is no line, and a read or an open that it broke off is no
// failure.
static bool stopped(void) {
    return stop_signal() != 0;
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
                say("quellbeam-senders: read(\"%s\"): %s", file->path, strerror(errno));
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
    if (file->has_line) read_line(taken_input(), &file->zone, &file->source.line, &file->read);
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
            if (!look_again) say("quellbeam-senders: open(\"%s\"): %s", path, strerror(errno));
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
    if (file->late && file->read.time < merged_latest && !look_again)
        (void)say_once(&told_late,
                       "quellbeam-senders: %s: earlier than lines already read, as more than %d "
                       "files were named: it is read out of time order",
                       file->path, MAX_MERGED);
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
    take_start(reading, files_horizon, look_again != NULL);
    next_named = 0;
    all_read = true;
    merged_latest = INT64_MIN;
    int count = 0;
    while (count < MAX_MERGED && open_next(reading, &merged[count]))
        count++;
    for (MERGED_T *file; (file = earliest(count)) != NULL;) {
        check_late(file);
        const SENDER_T *sender = take_read_line(&file->read);
        if (look_again) look_again(taken_input(), sender);
        if (file->read.kind != PLAIN_LINE) file->after = file->read.time;
        if (!advance(file) && open_next(reading, file)) file->late = true;
    }
    close_merged(count);
    reading->now = taken_input()->latest;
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
