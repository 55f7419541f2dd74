// What quellbeam-senders makes of a sender over days, through the fleet,
// the snapshot and the events as the live loop runs them, one second after
// another: a sender that sends in bursts, repeats its packets or varies its
// gaps is not told silent between them, and a regular one is within three
// of its intervals; the battery's trend and forecast follow a linear drain,
// a knee and a new battery; a sender's flags and their times outlast a
// silence.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "test_packets.h"
#include "tools/senders/core/events.h"

static const int64_t T0 = 1798000000;
static const uint32_t RID = 0x81000001;

static FLEET_T fleet;
static SNAPSHOT_T snapshot;

// The events said, by kind and time.
static std::vector<EVENT_T> said;

static void found(const SNAPSHOT_T *, const EVENT_T *event) {
    said.push_back(*event);
}

// A packet at a time after T0, with its PWR and its link.
struct SENT_T {
    int64_t at;
    uint16_t pwr;
    uint8_t lqi;
};

static void start(void) {
    fleet_start(&fleet);
    snapshot_start(&snapshot, &fleet, &fleet.limits, T0);
    said.clear();
}

// The live loop over the packets, which are in time order, a take each
// second from the first packet to end, after T0.
static void live(const std::vector<SENT_T> &sent, int64_t end) {
    size_t next = 0;
    uint16_t tms = 0;
    for (int64_t second = sent.front().at; second <= end; second++) {
        for (; next < sent.size() && sent[next].at == second; next++) {
            SENDER_T *sender;
            QUELLBEAM_T packet = packet_of(RID, tms++, sent[next].lqi, sent[next].pwr);
            if (fleet_record(&fleet, &packet, T0 + second, "", &sender) != KEPT) continue;
            int place = (int)(sender - fleet.senders);
            (void)snapshot_heard(&snapshot, sender, T0 + second);
            events_heard(&fleet, &snapshot, place, T0 + second, found);
        }
        snapshot_take(&snapshot, T0 + second);
        events_tick(&fleet, &snapshot, found);
    }
}

static const SUMMARY_T *summary(void) {
    return snapshot_summary(&snapshot, 0);
}

// Transmissions of count packets spread seconds apart, every period, as
// many as there are in span; the PWR and link the same throughout.
static std::vector<SENT_T> transmissions(int count, int spread, int64_t period, int64_t span) {
    std::vector<SENT_T> sent;
    for (int64_t start = 0; start < span; start += period)
        for (int i = 0; i < count; i++)
            sent.push_back({start + i * spread, 3000, 150});
    return sent;
}

// The gaps of a pattern, repeated over span.
static std::vector<SENT_T> gaps_of(const std::vector<int64_t> &pattern, int64_t span) {
    std::vector<SENT_T> sent;
    for (int64_t at = 0, i = 0; at < span; at += pattern[i++ % pattern.size()])
        sent.push_back({at, 3000, 150});
    return sent;
}

static std::string kinds(void) {
    std::string text;
    for (const EVENT_T &event : said)
        text += std::string(text.empty() ? "" : " ") + event_name(event.kind);
    return text;
}

TEST(Verdicts, TransmissionsNotPacketsSetTheRhythmAndTheSilence) {
    struct {
        const char *name;
        std::vector<SENT_T> sent;
        double interval;
        int64_t quiet; // seconds after its last packet that the loop runs on
        const char *events;
    } CASES[] = {
        {"four packets a second apart, then 70 s", transmissions(4, 1, 73, 10 * 73), 73, 60, ""},
        {"each packet three times, every 5 minutes", transmissions(3, 2, 300, 86400), 300, 600, ""},
        {"a packet a minute, then gone", transmissions(1, 0, 60, 3600), 60, 181, "silent"},
        {"a packet a minute, gone for less than three", transmissions(1, 0, 60, 3600), 60, 179, ""},
        // A door: heard on each change, and every ten minutes without one.
        // Its first long gap is one that it has not made before; then it
        // has learnt them.
        {"irregular gaps", gaps_of({30, 30, 40, 600, 30, 600, 30, 30, 600}, 86400), 30, 899,
         "silent back"},
        {"irregular gaps, then gone", gaps_of({30, 30, 40, 600, 30, 600, 30, 30, 600}, 86400), 30,
         901, "silent back silent"},
    };
    for (const auto &c : CASES) {
        start();
        live(c.sent, c.sent.back().at + c.quiet);
        EXPECT_EQ(kinds(), c.events) << c.name;
        EXPECT_EQ(summary()->interval, c.interval) << c.name;
        if (!said.empty() && said.back().kind == EVENT_SILENT) {
            EXPECT_EQ(said.back().at, T0 + c.sent.back().at + c.quiet) << c.name << ": late";
        }
    }
}

// A reading's noise: a fixed sequence of -8 to +8 mV.
static int noise(uint64_t *state) {
    *state = *state * 6364136223846793005u + 1442695040888963407u;
    return (int)(*state >> 33) % 17 - 8;
}

// A 5-minute sender over days whose PWR follows volts(day).
template <typename VOLTS>
static std::vector<SENT_T> battery(double days, VOLTS volts) {
    std::vector<SENT_T> sent;
    uint64_t state = 7;
    for (int64_t at = 0; at <= (int64_t)(days * 86400); at += 300)
        sent.push_back({at, (uint16_t)lround(volts(at / 86400.0) + noise(&state)), 150});
    return sent;
}

// The summary of the packets up to day, at the last of them, as a file of
// them gives it.
static SUMMARY_T summary_at_day(const std::vector<SENT_T> &sent, double day) {
    start();
    uint16_t tms = 0;
    SENDER_T *sender = NULL;
    for (const SENT_T &s : sent) {
        if (s.at > day * 86400) break;
        QUELLBEAM_T packet = packet_of(RID, tms++, s.lqi, s.pwr);
        (void)fleet_record(&fleet, &packet, T0 + s.at, "", &sender);
    }
    SUMMARY_T made;
    sender_summary(sender, sender->last_time, &fleet.limits, &made);
    return made;
}

TEST(Verdicts, TheTrendFollowsTheBatteryAndForecastsItsLowMark) {
    // 2900 mV less 20 a day: 2200 in 35 days.
    auto linear = battery(10, [](double day) { return 2900 - 20 * day; });
    SUMMARY_T made = summary_at_day(linear, 10);
    ASSERT_TRUE(made.has_forecast);
    EXPECT_NEAR(made.trend, -20, 2);
    EXPECT_NEAR(made.low_in_days, 25, 2.5);
    // Less than a day of packets: a trend, no forecast.
    made = summary_at_day(linear, 0.5);
    EXPECT_TRUE(made.has_trend);
    EXPECT_FALSE(made.has_forecast);

    // Off a knee at day 10: 5 mV a day, then 160.
    auto knee =
        battery(12, [](double day) { return day < 10 ? 2800 - 5 * day : 2750 - 160 * (day - 10); });
    made = summary_at_day(knee, 11);
    EXPECT_NEAR(made.trend, -160, 16) << "a day after the knee";
    ASSERT_TRUE(made.has_forecast);
    EXPECT_NEAR(made.low_in_days, (2750 - 160 - 2200) / 160.0, 0.3);
    made = summary_at_day(knee, 9.9);
    EXPECT_NEAR(made.trend, -5, 1.5) << "before the knee";

    // Flat, or rising: no forecast.
    made = summary_at_day(battery(3, [](double) { return 2800; }), 3);
    EXPECT_FALSE(made.has_forecast);
}

TEST(Verdicts, ANewBatteryIsOneEventAndItsTrendStartsAgain) {
    // Down to 2230 over 3 days, low from 2200; a new one at day 3 that
    // falls 10 mV a day.
    std::vector<SENT_T> sent =
        battery(6, [](double day) { return day < 3 ? 2290 - 20 * day : 3100 - 10 * (day - 3); });
    start();
    live(sent, sent.back().at);
    EXPECT_EQ(kinds(), "battery");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].at - T0, 3 * 86400);
    EXPECT_NEAR(summary()->trend, -10, 2);
    EXPECT_EQ(fleet.senders[0].battery_since - T0, 3 * 86400);
}

// The LQI that the monitor shows as dbm.
static uint8_t lqi_of(int dbm) {
    for (int lqi = 0; lqi < 256; lqi++)
        if (link_dbm((uint8_t)lqi) == dbm) return (uint8_t)lqi;
    ADD_FAILURE() << "no LQI of " << dbm << " dBm";
    return 0;
}

TEST(Verdicts, AFlagAndItsTimeOutlastASilence) {
    start();
    std::vector<SENT_T> sent = transmissions(1, 0, 300, 86400);
    // The battery low from the packet of hour 10, the link weak from the
    // sixteenth packet after hour 20 on, when their mean is below -90 dBm.
    for (SENT_T &s : sent) {
        if (s.at >= 36000) s.pwr = 2100;
        if (s.at >= 72000) s.lqi = lqi_of(-93);
    }
    live(sent, sent.back().at + 3600);
    const SUMMARY_T *s = summary();
    EXPECT_EQ(s->state, STATE_SILENT);
    EXPECT_TRUE(s->low);
    EXPECT_TRUE(s->weak);
    EXPECT_EQ(s->since, T0 + sent.back().at);
    EXPECT_EQ(s->low_since, T0 + 36000);
    EXPECT_EQ(s->dbm_recent, -93);
    EXPECT_GT(s->weak_since, T0 + 72000);
    EXPECT_LE(s->weak_since, T0 + 72000 + 16 * 300);
    EXPECT_EQ(kinds(), "low weak silent");
}
