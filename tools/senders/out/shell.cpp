#include "tools/senders/out/shell.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "platform/children.h"
#include "platform/platform.h"
#include "text/expand.h"
#include "text/output.h"
#include "text/time_text.h"
#include "tools/capture/say.h"
#include "tools/senders/out/outputs.h"

enum {
    COMMAND_SIZE = 4096,
    RESULT_SIZE = COMMAND_SIZE + 64,
    NOTE_SIZE = RESULT_SIZE + 32,
    // How often the loop looks at a command that runs, in ms: first after
    // FIRST_WATCH_MS, then twice as long each time up to WATCH_MS, so that a
    // quick command's end is noticed at once and a slow one costs little.
    FIRST_WATCH_MS = 1,
    WATCH_MS = 50,
};

// An event whose command waits: what its command is filled in with, as
// it was when the event came, so that a later packet of the sender does not
// change it.
struct WAITING_T {
    EVENT_T event;
    int64_t packets;
    int64_t last_time;
    QUELLBEAM_T last_packet;
};

// The command that runs: its text, and its event's times (core/events.h).
struct COMMAND_T {
    int64_t at;
    int64_t noticed;
    char text[COMMAND_SIZE];
};

static const char *command;
static const char *output; // the commands' output, NULL for standard output
static int64_t timeout_s;

// The one that runs, and the events whose commands wait for it, in their
// order from first on; dropped counts those that found the queue full since
// it last had room.
static struct {
    bool running;
    bool ended; // the time limit has ended it
    int64_t deadline_ms;
    int watch_ms; // the next wait's longest while it runs
    COMMAND_T running_one;
    WAITING_T waiting[SHELL_QUEUE_SIZE];
    int first, count;
    int dropped;
} commands;

static bool wanted(const SENDERS_OPTIONS_T *options) {
    return options->shell && options->file_count == 0;
}

static bool start(const SENDERS_OPTIONS_T *options, FLEET_T *) {
    command = options->shell;
    output = options->form == LIVE_FORM ? ACTIVITY_LOG : NULL;
    timeout_s = options->shell_timeout;
    memset(&commands, 0, sizeof commands);
    return true;
}

static void note(int64_t now, const char *text) {
    char stamp[TIME_TEXT_SIZE], line[NOTE_SIZE];
    (void)snprintf(line, sizeof line, "[%s] %s", time2str(stamp, sizeof stamp, now), text);
    outputs_note(line);
}

static void say_dropped(void) {
    if (commands.dropped == 0) return;
    say("quellbeam-senders: %d commands dropped, %d were waiting already", commands.dropped,
        (int)SHELL_QUEUE_SIZE);
    commands.dropped = 0;
}

static void result(const COMMAND_T *one, int status) {
    char line[RESULT_SIZE];
    (void)snprintf(line, sizeof line, "system(\"%s\") = %d", one->text, status);
    note(one->noticed, line);
}

// The command of an event filled in, into one; false when it does not fit:
// cut short it would be another command, as in the monitor, and the log
// says so.
static bool fill(const WAITING_T *waiting, COMMAND_T *one) {
    const EVENT_T *event = &waiting->event;
    char age[VALUE_SIZE], count[VALUE_SIZE], line[RESULT_SIZE];
    (void)snprintf(age, sizeof age, "%" PRId64, event->age);
    // ${PKT}: the sender's packets so far, where the monitor has its burst's.
    (void)snprintf(count, sizeof count, "%" PRId32,
                   (int32_t)(waiting->packets < INT32_MAX ? waiting->packets : INT32_MAX));
    const EXTRA_VALUE_T extras[] = {
        {"EVENT", event_name(event->kind)}, {"AGE", age}, {"PKT", count}};
    bool cut;
    (void)expand_unlogged(one->text, sizeof one->text, command, waiting->last_time,
                          &waiting->last_packet, &cut, extras, 3);
    one->at = event->at;
    one->noticed = event->noticed;
    if (!cut) return true;
    int length = snprintf(line, sizeof line, "refused, longer than %d characters: %s...",
                          (int)sizeof one->text - 1, one->text);
    activity_log(event->at, line, (size_t)length);
    (void)snprintf(line, sizeof line, "[ERROR] system(): command longer than %d characters",
                   (int)sizeof one->text - 1);
    note(event->noticed, line);
    return false;
}

// The commands that wait, one after the other, until one runs. Once a stop
// signal has come, none runs: the program is on its way to its end.
static void run_next(void) {
    while (!commands.running && commands.count > 0 && !stop_signal()) {
        COMMAND_T *one = &commands.running_one;
        const WAITING_T *waiting = &commands.waiting[commands.first];
        commands.first = (commands.first + 1) % SHELL_QUEUE_SIZE;
        commands.count--;
        say_dropped();
        if (!fill(waiting, one)) continue;
        activity_log(one->at, one->text, strlen(one->text));
        // The command's own output must land after the program's earlier lines.
        output_flush();
        if (child_start(one->text, output) != 0) {
            result(one, -1);
            continue;
        }
        commands.running = true;
        commands.ended = false;
        commands.deadline_ms = clock_now_ms() + timeout_s * 1000;
        commands.watch_ms = FIRST_WATCH_MS;
    }
}

// One at its time limit is ended with all that it started; its result
// comes once it has gone.
static void end_at_limit(void) {
    commands.ended = true;
    child_end();
    char line[RESULT_SIZE];
    int length = snprintf(line, sizeof line, "timed out after %" PRId64 " s, ended: %s", timeout_s,
                          commands.running_one.text);
    activity_log(clock_now(), line, (size_t)length);
    (void)snprintf(line, sizeof line, "[ERROR] system(\"%s\"): timed out after %" PRId64 " s",
                   commands.running_one.text, timeout_s);
    note(clock_now(), line);
}

// Never waits: the loop reads on, serves the page and the links.
static void watch(void) {
    if (!commands.running) return;
    int status;
    if (child_ended(&status) == 1) {
        commands.running = false;
        result(&commands.running_one, status);
        run_next();
        return;
    }
    if (!commands.ended && clock_now_ms() >= commands.deadline_ms) end_at_limit();
}

static int gather(void *, WAIT_SOCKET_T *, int, int *timeout_ms) {
    if (!commands.running) return 0;
    if (*timeout_ms < 0 || *timeout_ms > commands.watch_ms) *timeout_ms = commands.watch_ms;
    if (commands.watch_ms < WATCH_MS) commands.watch_ms *= 2;
    return 0;
}

static void serve(void *) {
    watch();
}

static const WAIT_SOURCE_T shell_source = {gather, serve, NULL};

// One that finds the queue full is dropped, and counted.
static void queue(const SNAPSHOT_T *snapshot, const EVENT_T *event) {
    if (stop_signal()) return;
    if (commands.count == SHELL_QUEUE_SIZE) {
        commands.dropped++;
        return;
    }
    WAITING_T *waiting = &commands.waiting[(commands.first + commands.count) % SHELL_QUEUE_SIZE];
    const SENDER_T *sender = &snapshot->fleet->senders[event->place];
    waiting->event = *event;
    waiting->packets = sender->packets;
    waiting->last_time = sender->last_time;
    waiting->last_packet = sender->last_packet;
    commands.count++;
    run_next();
}

// At the end of the input the commands that wait still run, each within
// its time limit; after a stop the one that runs is ended, and no other
// runs.
static bool finish(const SNAPSHOT_T *) {
    if (stop_signal()) child_end();
    while (commands.running)
        (void)wait_for(WATCH_MS, false);
    say_dropped();
    return true;
}

const OUTPUT_T shell_output = {
    wanted, start, OUTPUT_REFUSED, NULL, queue, NULL, finish, &shell_source, NULL, NULL,
};
