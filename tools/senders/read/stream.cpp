// The live input, standard input or a subscription, read as it comes, with
// a tick once a second (reading.h).
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "platform/streams.h"
#include "platform/terminal.h"
#include "tools/capture/input.h"
#include "tools/capture/mqtt.h"
#include "tools/capture/say.h"
#include "tools/senders/core/events.h"
#include "tools/senders/out/outputs.h"
#include "tools/senders/read/rules_reload.h"
#include "tools/senders/read/stream.h"
#include "tools/senders/read/subscription.h"
#include "tools/senders/read/take.h"

enum {
    TICK_MS = 1000,
    // A line stamped more than this behind the clock is of a backlog (a history
    // piped in, a log followed from its start, a pipe that was held up),
    // not of a receiver heard now: the monitor's lines reach the pipe
    // within a second, and a receiver that delays or a clock a little off
    // differ by seconds. A minute is also the least silence of the
    // default rule, so that a line within it turns no sender silent.
    REPLAY_BEHIND_SECONDS = 60,
    // The ticks without a line after which a backlog is over: the input has
    // given all it had. More than one, for a writer that pauses in between.
    REPLAY_IDLE_TICKS = 3,
};

// The live input and its buffer.
static INPUT_T live;
static char live_buffer[INPUT_SIZE];

// Where the input stands against the clock (reading.h).
struct REPLAY_T {
    bool timed;           // a line with a time came
    bool behind;          // the latest line with a time was of a backlog
    bool line_since_tick; // a line came since the tick before
    int idle_ticks;       // ticks in a row that no line came before
};
static REPLAY_T replay;

// The clock of the ticks, which time(NULL) may lag by a second.
static int64_t tick_clock(void) {
    return clock_now_ms() / TICK_MS;
}

// Only the first line with a time can begin a replay: after it, a line
// behind is a receiver whose clock is behind, which must not hold the
// events of every sender.
static void replay_line(SNAPSHOT_T *snapshot, int64_t time) {
    replay.line_since_tick = true;
    if (time == 0) return;
    replay.behind = time < tick_clock() - REPLAY_BEHIND_SECONDS;
    if (!replay.timed && replay.behind) snapshot->replaying = true;
    replay.timed = true;
}

// Whether the tick ends the replay: the latest line was the clock's, no
// line came for REPLAY_IDLE_TICKS, or the input ended.
static bool replay_over(const SNAPSHOT_T *snapshot, bool ended) {
    replay.idle_ticks = replay.line_since_tick ? 0 : replay.idle_ticks + 1;
    replay.line_since_tick = false;
    return snapshot->replaying &&
           (ended || !replay.behind || replay.idle_ticks >= REPLAY_IDLE_TICKS);
}

// A packet kept: its sender in the snapshot, its events, then the outputs.
static void heard(READING_T *reading, const SENDER_T *sender) {
    int64_t now = tick_clock();
    int place = (int)(sender - reading->fleet->senders);
    (void)snapshot_heard(reading->snapshot, sender, now);
    if (!reading->snapshot->replaying)
        events_heard(reading->fleet, reading->snapshot, place, now, outputs_event);
    outputs_heard(reading->snapshot, place);
}

// The monitor's own errors go to the form as they came: without them, a
// monitor that cannot open its port leaves a view of no senders and no why.
void stream_take(READING_T *reading, const LINE_T *line) {
    LINE_READ_T read;
    FLEET_INPUT_T *input = taken_input();
    read_line(input, &input->zone, line, &read);
    replay_line(reading->snapshot, read.time);
    const SENDER_T *sender = take_read_line(&read);
    if (sender) heard(reading, sender);
    if (read.report == MONITOR_ERROR) outputs_failed(line->text);
}

// Every sender judged once, at the snapshot just taken, as its packets
// would have been judged had they come now (back, low, weak, ok).
static void judge_every_sender(READING_T *reading) {
    SNAPSHOT_T *snapshot = reading->snapshot;
    for (int place = 0; place < snapshot->count; place++)
        events_heard(reading->fleet, snapshot, place, snapshot->now, outputs_event);
}

// The owner's rules as the senders file has them now (rules_reload.h),
// one snapshot, its events (before the outputs, so that the state saved
// knows what they said), then every output. The tick that ends a replay
// judges every sender, its silence with the tick's; so does one whose
// rules are new, whose limits may have turned a sender low or ok.
static void tick(READING_T *reading, int64_t now, bool ended) {
    bool new_rules = rules_tick(reading->fleet);
    taken_input()->horizon = now + HORIZON_SECONDS;
    bool caught_up = replay_over(reading->snapshot, ended);
    snapshot_take(reading->snapshot, now);
    if (caught_up) reading->snapshot->replaying = false;
    if ((caught_up || new_rules) && !reading->snapshot->replaying) judge_every_sender(reading);
    if (!reading->snapshot->replaying)
        events_tick(reading->fleet, reading->snapshot, outputs_event);
    outputs_tick(reading->snapshot);
}

void stream_tick(READING_T *reading, int64_t now) {
    tick(reading, now, false);
}

// An input that ends while it replays has caught up: its last tick judges
// it. A stop does not: what it leaves unsaid, the next run says (-state).
static void stream_end(READING_T *reading) {
    if (reading->snapshot->replaying && !stop_signal()) tick(reading, tick_clock(), true);
}

void stream_begin(READING_T *reading) {
    take_start(reading, clock_now() + HORIZON_SECONDS, false);
    replay = REPLAY_T{};
    reading->snapshot->replaying = false;
}

// The live input to its end, or to a stop or a login that a broker
// refused, with a tick whenever a second is over. Every wait of the input
// is the program's one wait, which serves the outputs' sources.
static int read_live(READING_T *reading) {
    stream_begin(reading);
    rules_watch();
    int64_t next_tick = 0; // the form shows at once
    for (;;) {
        int64_t ms = clock_now_ms();
        if (ms >= next_tick || terminal_resized()) {
            stream_tick(reading, ms / TICK_MS);
            next_tick = (ms / TICK_MS + 1) * TICK_MS;
        }
        // A broker that refused the login has said why.
        if (mqtt_refused()) break;
        // A stop ends the input at its next read: the lines read are taken.
        INPUT_EVENT event = input_next(&live, (int)(next_tick - ms));
        if (event == INPUT_LINE) stream_take(reading, &live.line);
        if (event == INPUT_END) {
            stream_end(reading);
            break;
        }
        if (event == INPUT_ERROR) {
            say("quellbeam-senders: read(): %s", strerror(errno));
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
    if (!subscription_open(reading->options, &live)) return -1;
    int result = read_live(reading);
    subscription_close();
    return result;
}
