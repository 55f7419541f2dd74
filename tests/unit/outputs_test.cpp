// The table of outputs (out/outputs.h) as the live loop drives it: outputs
// of the test's own, each writing down every call it gets, in a table of
// the test's (outputs_start_from), handed the monitor's lines through the
// loop's own steps (read/stream.h). Each output wanted gets its start
// before anything, heard for a packet kept (never for a duplicate nor a
// line that is no packet), the events (low at a packet, silent at a tick),
// a tick at every tick and its finish last, in the table's order; one not
// wanted gets nothing; a start that fails gives its refusal, and nothing
// after it starts.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <iterator>

#include "platform/platform.h"
#include "test_packets.h"
#include "text/time_text.h"
#include "tools/senders/out/outputs.h"
#include "tools/senders/read/stream.h"

enum WHO { FIRST, SECOND, UNWANTED, REFUSING };
enum CALL { STARTED, HEARD, EVENT, TICKED, FINISHED };
enum { MOST_CALLS = 32, NO_PLACE = -1, NO_KIND = -1 };

// Each output's own status for a start that fails.
static constexpr int refusal_of(WHO who) {
    return 10 + who;
}

// A call that an output got: the sender's place (heard, event), the
// event's kind, and the snapshot's now (0 for a start, which has none).
struct CALL_T {
    WHO who;
    CALL call;
    int place;
    int kind;
    int64_t now;
};

static CALL_T calls[MOST_CALLS];
static int call_count;

static void note(WHO who, CALL call, int place, int kind, int64_t now) {
    if (call_count < MOST_CALLS) calls[call_count++] = {who, call, place, kind, now};
}

static bool wanted(const SENDERS_OPTIONS_T *) {
    return true;
}

static bool not_wanted(const SENDERS_OPTIONS_T *) {
    return false;
}

template <WHO W>
static bool start(const SENDERS_OPTIONS_T *, FLEET_T *) {
    note(W, STARTED, NO_PLACE, NO_KIND, 0);
    return W != REFUSING;
}

template <WHO W>
static void heard(const SNAPSHOT_T *snapshot, int place) {
    note(W, HEARD, place, NO_KIND, snapshot->now);
}

template <WHO W>
static void event(const SNAPSHOT_T *snapshot, const EVENT_T *event) {
    note(W, EVENT, event->place, event->kind, snapshot->now);
}

template <WHO W>
static void tick(const SNAPSHOT_T *snapshot) {
    note(W, TICKED, NO_PLACE, NO_KIND, snapshot->now);
}

template <WHO W>
static bool finish(const SNAPSHOT_T *snapshot) {
    note(W, FINISHED, NO_PLACE, NO_KIND, snapshot->now);
    return true;
}

template <WHO W>
static constexpr OUTPUT_T recorder(bool (*is_wanted)(const SENDERS_OPTIONS_T *)) {
    return {is_wanted, start<W>,  refusal_of(W), heard<W>, event<W>,
            tick<W>,   finish<W>, NULL,          NULL,     NULL};
}

static const OUTPUT_T FIRST_OUTPUT = recorder<FIRST>(wanted);
static const OUTPUT_T SECOND_OUTPUT = recorder<SECOND>(wanted);
static const OUTPUT_T UNWANTED_OUTPUT = recorder<UNWANTED>(not_wanted);
static const OUTPUT_T REFUSING_OUTPUT = recorder<REFUSING>(wanted);

static SENDERS_OPTIONS_T options;
static FLEET_T fleet;
static SNAPSHOT_T snapshot;

static void expect_calls(const CALL_T *expected, int count) {
    ASSERT_EQ(call_count, count);
    for (int i = 0; i < count; i++) {
        SCOPED_TRACE(testing::Message() << "call " << i);
        EXPECT_EQ(calls[i].who, expected[i].who);
        EXPECT_EQ(calls[i].call, expected[i].call);
        EXPECT_EQ(calls[i].place, expected[i].place);
        EXPECT_EQ(calls[i].kind, expected[i].kind);
        EXPECT_EQ(calls[i].now, expected[i].now);
    }
}

static void begin(void) {
    call_count = 0;
    options = SENDERS_OPTIONS_T{};
    options.limits = DEFAULT_LIMITS;
    fleet_start(&fleet, &options.limits);
}

// The line of the monitor's echo of a packet heard at time, as the live
// input hands it on: without its line end.
static void echo_line(LINE_T *line, int64_t time, uint16_t tms, uint16_t pwr) {
    QUELLBEAM_T packet = packet_of(0x81000001, tms, 200, pwr);
    char stamp[TIME_TEXT_SIZE], hex[PACKET_TEXT_LENGTH + 1], text[96];
    (void)encode(hex, sizeof hex, &packet);
    int length = snprintf(text, sizeof text, "[%s] %s\n", time2str(stamp, sizeof stamp, time), hex);
    *line = LINE_T{};
    bool ended;
    (void)line_take(line, text, (size_t)length, &ended);
    ASSERT_TRUE(ended);
}

TEST(Outputs, EachGetsStartHeardEventTickAndFinishInTheTablesOrder) {
    setenv("TZ", "UTC", 1);
    tzset();
    begin();
    static const OUTPUT_T *const TABLE[] = {&FIRST_OUTPUT, &UNWANTED_OUTPUT, &SECOND_OUTPUT};
    ASSERT_EQ(outputs_start_from(TABLE, 3, &options, &fleet), 0);
    // The packets of the clock's second, heard at once: a sender that is
    // not silent, and is at a tick more than FIRST_SILENT later: of one transmission.
    int64_t t = clock_now();
    snapshot_start(&snapshot, &fleet, &options.limits, t);
    READING_T reading = {&fleet, &options, &snapshot, 0};
    stream_begin(&reading);
    static const char PLAIN[] = "a line of no one's\n";
    LINE_T line = {};
    bool ended;
    (void)line_take(&line, PLAIN, sizeof PLAIN - 1, &ended);
    stream_take(&reading, &line);
    echo_line(&line, t, 1, 3000);
    stream_take(&reading, &line);
    stream_take(&reading, &line); // the same packet again
    echo_line(&line, t, 2, 2000); // below DEFAULT_LOW_MV
    stream_take(&reading, &line);
    stream_tick(&reading, t + 1);
    stream_tick(&reading, t + 1 + FIRST_SILENT);
    EXPECT_TRUE(outputs_finish(&snapshot));

    const CALL_T EXPECTED[] = {
        {FIRST, STARTED, NO_PLACE, NO_KIND, 0},
        {SECOND, STARTED, NO_PLACE, NO_KIND, 0},
        {FIRST, HEARD, 0, NO_KIND, t},
        {SECOND, HEARD, 0, NO_KIND, t},
        // The events of a packet before its heard.
        {FIRST, EVENT, 0, EVENT_LOW, t},
        {SECOND, EVENT, 0, EVENT_LOW, t},
        {FIRST, HEARD, 0, NO_KIND, t},
        {SECOND, HEARD, 0, NO_KIND, t},
        {FIRST, TICKED, NO_PLACE, NO_KIND, t + 1},
        {SECOND, TICKED, NO_PLACE, NO_KIND, t + 1},
        // The events of a tick before its tick.
        {FIRST, EVENT, 0, EVENT_SILENT, t + 1 + FIRST_SILENT},
        {SECOND, EVENT, 0, EVENT_SILENT, t + 1 + FIRST_SILENT},
        {FIRST, TICKED, NO_PLACE, NO_KIND, t + 1 + FIRST_SILENT},
        {SECOND, TICKED, NO_PLACE, NO_KIND, t + 1 + FIRST_SILENT},
        {FIRST, FINISHED, NO_PLACE, NO_KIND, t + 1 + FIRST_SILENT},
        {SECOND, FINISHED, NO_PLACE, NO_KIND, t + 1 + FIRST_SILENT},
    };
    expect_calls(EXPECTED, (int)std::size(EXPECTED));
}

TEST(Outputs, AStartThatFailsGivesItsRefusalAndNothingAfterItStarts) {
    enum { TABLE_SIZE = 3, MOST_CASE_CALLS = 4 };
    // The calls of outputs_start_from, then those of outputs_finish.
    static const struct {
        const char *what;
        const OUTPUT_T *table[TABLE_SIZE];
        int status;
        CALL_T calls[MOST_CASE_CALLS];
        int call_count;
    } CASES[] = {
        {"a refusal between two",
         {&FIRST_OUTPUT, &REFUSING_OUTPUT, &SECOND_OUTPUT},
         refusal_of(REFUSING),
         {{FIRST, STARTED, NO_PLACE, NO_KIND, 0},
          {REFUSING, STARTED, NO_PLACE, NO_KIND, 0},
          {FIRST, FINISHED, NO_PLACE, NO_KIND, 0}},
         3},
        {"a refusal first",
         {&REFUSING_OUTPUT, &FIRST_OUTPUT, &SECOND_OUTPUT},
         refusal_of(REFUSING),
         {{REFUSING, STARTED, NO_PLACE, NO_KIND, 0}},
         1},
    };
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.what);
        begin();
        EXPECT_EQ(outputs_start_from(c.table, TABLE_SIZE, &options, &fleet), c.status);
        snapshot_start(&snapshot, &fleet, &options.limits, 0);
        EXPECT_TRUE(outputs_finish(&snapshot));
        expect_calls(c.calls, c.call_count);
    }
}
