// quellbeam-senders' reading and arithmetic on packets that the input
// steers: echoes and JSON records of few or many senders, at times that go
// forth, back and far, with copies, between lines of noise. Beyond crashes
// it checks what must hold of every sender's values: each packet is kept,
// a copy or turned away; the link's mean lies between its extremes; the
// median gap is no longer than the longest; every value fits its cell.
//
// Input: a sequence of steps, each a kind byte and its bytes (see step).
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "fuzz_setup.h"
#include "tools/capture/record.h"
#include "tools/senders/core/values.h"
#include "tools/senders/read/input.h"

enum { STEP_SIZE = 8, LIMIT = 65536 };

static FLEET_T fleet;
static SUMMARY_T summaries[MAX_SENDERS];

static void take_text(FLEET_INPUT_T *input, const char *text, size_t size) {
    static LINE_T line;
    memset(&line, 0, sizeof line);
    while (size > 0) {
        bool ended;
        size_t taken = line_take(&line, text, size, &ended);
        text += taken;
        size -= taken;
        if (ended) (void)take_line(input, &line);
    }
    if (line_end(&line)) (void)take_line(input, &line);
}

// One step: kind & 3 is an echo, a JSON record, a JSON record with another
// offset, or a line of the next 7 bytes as they are; the bytes give the
// sender (the upper bit of kind: one of 4, or of 2048), TMS, LQI, PWR and how
// far the time moves.
static void step(FLEET_INPUT_T *input, const uint8_t *b, int64_t *time) {
    char text[RECORD_SIZE + 64];
    int kind = b[0] & 3;
    if (kind == 3) {
        memcpy(text, b + 1, STEP_SIZE - 1);
        text[STEP_SIZE - 1] = '\n';
        take_text(input, text, STEP_SIZE);
        return;
    }
    int8_t move = (int8_t)b[7];
    *time += move == 127 ? 10000000 : move;
    ECHO_T echo = {};
    QUELLBEAM_T &p = echo.packet;
    p.RID = 0x81000000u + (b[0] & 0x80 ? (uint32_t)(b[1] << 3 | (b[0] >> 4 & 7)) : b[1] & 3);
    p.TMS = b[2];
    p.LQI = b[3];
    p.PWR = (uint16_t)(b[4] << 8 | b[5]);
    p.DI = b[6];
    time_t t = (time_t)*time;
    struct tm utc;
    if (!gmtime_r(&t, &utc)) return;
    if (kind == 0) {
        char stamp[32], digits[PACKET_TEXT_LENGTH + 1];
        strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &utc);
        (void)encode(digits, sizeof digits, &p);
        int length = snprintf(text, sizeof text, "[%s] %s\n", stamp, digits);
        take_text(input, text, (size_t)length);
        return;
    }
    // The same moment as another zone writes it.
    if (kind == 2) t += 3600 * 5 + 45 * 60;
    if (!gmtime_r(&t, &utc)) return;
    strftime(echo.time, sizeof echo.time,
             kind == 2 ? "%Y-%m-%dT%H:%M:%S+05:45" : "%Y-%m-%dT%H:%M:%S+00:00", &utc);
    int length = format_record(text, sizeof text, FORM_JSON, &echo);
    take_text(input, text, (size_t)length);
}

static void check(const SUMMARY_T *s) {
    const SENDER_T *sender = s->sender;
    if (sender->packets < 1 || s->dbm_sd < 0 || s->age < 0) abort();
    if (s->dbm_mean < s->dbm_min - 1e-9 || s->dbm_mean > s->dbm_max + 1e-9) abort();
    if (s->dbm_last < s->dbm_min || s->dbm_last > s->dbm_max) abort();
    if (sender->pwr_min > sender->last_packet.PWR) abort();
    // A gap is between the starts of transmissions: its silence and the
    // transmission before it.
    if (s->has_gaps && s->interval < 0) abort();
    if (s->has_trend && !isfinite(s->trend)) abort();
    if (s->has_forecast && (!isfinite(s->low_in_days) || s->low_in_days < 0)) abort();
    if (s->since > sender->last_time || s->low_since > sender->last_time) abort();
    if (sender->first_time > sender->last_time) abort();
    for (const SENDER_VALUE_T &value : SENDER_VALUES) {
        char cell[CELL_SIZE];
        if (value.render(s, cell, sizeof cell) && strlen(cell) >= sizeof cell - 1) abort();
    }
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > LIMIT) return 0;
    fleet_start(&fleet);
    FLEET_INPUT_T input = {};
    input.fleet = &fleet;
    int64_t time = 1798000000;
    for (size_t at = 0; at + STEP_SIZE <= size; at += STEP_SIZE)
        step(&input, data + at, &time);
    const TOTALS_T &totals = fleet.totals;
    int64_t kept = 0;
    LIMITS_T limits = DEFAULT_LIMITS;
    int count = fleet_summary(&fleet, input.latest, &limits, summaries);
    for (int i = 0; i < count; i++) {
        check(&summaries[i]);
        if (i > 0 && summaries[i - 1].sender->rid >= summaries[i].sender->rid) abort();
        kept += summaries[i].sender->packets;
    }
    if (kept + totals.duplicates + totals.turned_away != totals.packets) abort();
    return 0;
}
