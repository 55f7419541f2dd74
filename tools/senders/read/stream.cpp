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
#include "tools/senders/read/stream.h"
#include "tools/senders/read/subscription.h"
#include "tools/senders/read/take.h"

enum { TICK_MS = 1000 };

// The live input and its buffer.
static INPUT_T live;
static char live_buffer[INPUT_SIZE];

// A packet kept: its sender in the snapshot, its events, then the outputs.
static void heard(READING_T *reading, const SENDER_T *sender) {
    // The clock of the ticks, which time(NULL) may lag by a second.
    int64_t now = clock_now_ms() / TICK_MS;
    int place = (int)(sender - reading->fleet->senders);
    (void)snapshot_heard(reading->snapshot, sender, now);
    events_heard(reading->fleet, reading->snapshot, place, now, outputs_event);
    outputs_heard(reading->snapshot, place);
}

// The monitor's own errors go to the form as they came: without them, a
// monitor that cannot open its port leaves a view of no senders and no why.
void stream_take(READING_T *reading, const LINE_T *line) {
    LINE_READ_T read;
    FLEET_INPUT_T *input = taken_input();
    read_line(input, &input->zone, line, &read);
    const SENDER_T *sender = take_read_line(&read);
    if (sender) heard(reading, sender);
    if (read.report == MONITOR_ERROR) outputs_failed(line->text);
}

// One snapshot, its events (before the outputs, so that the state saved
// knows what they said), then every output.
void stream_tick(READING_T *reading, int64_t now) {
    taken_input()->horizon = now + HORIZON_SECONDS;
    snapshot_take(reading->snapshot, now);
    events_tick(reading->fleet, reading->snapshot, outputs_event);
    outputs_tick(reading->snapshot);
}

void stream_begin(READING_T *reading) {
    take_start(reading, clock_now() + HORIZON_SECONDS, false);
}

// The live input to its end, or to a stop or a login that a broker
// refused, with a tick whenever a second is over. Every wait of the input
// is the program's one wait, which serves the outputs' sources.
static int read_live(READING_T *reading) {
    stream_begin(reading);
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
        if (event == INPUT_END) break;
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
