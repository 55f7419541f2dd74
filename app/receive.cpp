#include "app/receive.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>

#include "app/console.h"
#include "app/notify.h"
#include "platform/platform.h"
#include "text/dump.h"
#include "text/output.h"

void monitor_start(MONITOR_T *monitor, const OPTIONS_T *options) {
    memset(monitor, 0, sizeof *monitor);
    monitor->options = options;
    packets = 0;
}

// Every framed line is echoed, good or bad, before it is judged. Only a
// packet that passes the checksum replaces last_packet and counts.
static void judge_line(MONITOR_T *monitor, int64_t now) {
    const FRAME_T *frame = &monitor->frame;
    echo(now, frame->line, frame->length);
    if (frame->length != PACKET_TEXT_LENGTH) {
        debug(now, "[ERROR] invalid packet length = %d\n", frame->length);
        return;
    }
    QUELLBEAM_T record;
    uint8_t sum = decode(frame->line, &record);
    if (sum != 0) {
        debug(now, "[ERROR] invalid check-sum = %02X\n", sum);
        return;
    }
    monitor->last_packet = record;
    if (monitor->options->dump)
        dump(monitor->text, sizeof monitor->text, now, &monitor->last_packet);
    // A burst that never ends (a huge interval, a receiver that never
    // pauses) stops counting at the largest count rather than overflow.
    if (packets < INT32_MAX) packets++;
    monitor->last_time = now;
}

static void judge_event(MONITOR_T *monitor, FRAME_EVENT event, int64_t now) {
    if (event == FRAME_OVERLONG)
        debug(now, "[ERROR] invalid packet length = %d\n", LINE_SIZE);
    else
        judge_line(monitor, now);
}

// Most bytes complete nothing: this much is done for every byte, and is
// small enough for the compiler to put into the loop over a read's bytes.
void take_byte(MONITOR_T *monitor, unsigned char byte, int64_t now) {
    FRAME_EVENT event = frame_byte(&monitor->frame, byte);
    if (event != FRAME_NONE) judge_event(monitor, event, now);
}

// The text of a line is kept in one go; every other byte is taken alone.
void take_bytes(MONITOR_T *monitor, const unsigned char *bytes, int count, int64_t now) {
    for (int i = 0; i < count;) {
        int text = frame_text(&monitor->frame, bytes + i, count - i);
        frame_keep(&monitor->frame, bytes + i, text);
        i += text;
        if (i < count) take_byte(monitor, bytes[i++], now);
    }
}

int receive(MONITOR_T *monitor, PORT_T *port) {
    for (;;) {
        // Before the monitor waits for the device, whatever has been written
        // leaves, a stop signal takes effect (so that no line that was read
        // is lost) and the clock is read: the bytes that one read brings all
        // arrived at that time.
        output_flush();
        if (stop_signal()) return stop_signal();
        int64_t now = clock_now();
        int got = fill_port(port);
        if (got < 0 && stop_signal()) continue;
        if (got < 0) {
            debug(now, "[ERROR] read(): %s\n", strerror(errno));
            return 0;
        }
        if (got == 0)
            notify(monitor, now);
        else
            take_bytes(monitor, port->buffer, got, now);
    }
}
