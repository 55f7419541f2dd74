// quellbeam-senders -html, the real binary, on captures that span more than
// a lifetime, from 70 years (beyond a 32-bit count of seconds) to the first
// stamp that a capture can write, each ending in 2026: every chart keeps to its bars and
// columns, counts every packet in its bar, breaks a line where a sender was
// silent for decades and joins it where the sender's own interval is
// decades, and spreads its time ticks over the whole span.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "report_capture.h"
#include "report_page.h"

enum : int64_t { YEAR = 31556952, TEN_MINUTES = 600, CLUSTER = 10, SPREAD = 30 };

// The monitor's echo of a packet in UTC, with a year of four digits also
// before the year 1000.
static std::string echo_in_any_year(int64_t time, const TEST_PACKET_T &p) {
    time_t t = (time_t)time;
    struct tm utc;
    gmtime_r(&t, &utc);
    char stamp[48];
    snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d:%02d:%02d] ", utc.tm_year + 1900,
             utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return stamp + hex_text(p) + "\n";
}

// The first sender is heard ten times at the start and ten times at the
// end, every ten minutes, silent in between; the second every thirtieth of
// the span.
static std::vector<HEARD_T> far_apart(int64_t first, int64_t span) {
    std::vector<HEARD_T> heard;
    for (int i = 0; i < CLUSTER; i++)
        heard.push_back({first + TEN_MINUTES * i, {0x81000001, (uint16_t)i, 100, 3000}});
    for (int i = 0; i < CLUSTER; i++)
        heard.push_back({first + span - TEN_MINUTES * (CLUSTER - 1 - i),
                         {0x81000001, (uint16_t)(CLUSTER + i), 120, 2900}});
    for (int i = 0; i <= SPREAD; i++)
        heard.push_back(
            {first + span / SPREAD * i, {0x81000002, (uint16_t)i, 90, (uint16_t)(3100 - i)}});
    std::stable_sort(heard.begin(), heard.end(),
                     [](const HEARD_T &a, const HEARD_T &b) { return a.time < b.time; });
    return heard;
}

static void expect_bars(const PAGE_CHART_T &chart, const std::vector<HEARD_T> &heard,
                        uint32_t rid) {
    ASSERT_EQ(chart.series.size(), 1u);
    const PAGE_SERIES_T &series = chart.series[0];
    ASSERT_GT(series.bar, 0);
    EXPECT_EQ(chart.span % series.bar, 0);
    long long bars = chart.span / series.bar;
    EXPECT_LE(bars, 768) << "bars of " << series.bar << " s";
    EXPECT_GE(bars, 24);
    std::vector<long long> expected(bars, 0);
    for (const HEARD_T &h : heard)
        if (h.packet.rid == rid) expected.at((h.time - chart.start) / series.bar)++;
    EXPECT_EQ(bars_of(series, bars), expected);
}

static size_t lines_of(const PAGE_CHART_T &chart) {
    return chart.series.empty() ? 0 : chart.series.back().lines.size();
}

TEST(SendersReport, ACaptureOfCenturiesKeepsToItsBarsAndBreaksLinesOnlyWhereSilent) {
    static const int64_t SPANS[] = {
        70 * YEAR,                   // beyond 2^31 seconds
        130 * YEAR,                  // beyond 768 bars of 28 days
        1059 * YEAR,                 // 769 bars once, where the first was rounded down
        1236 * YEAR,                 // and again
        REPORT_T0 + 62167219200 - 1, // from 0000-01-01 00:00:01
    };
    std::string dir = scratch_dir();
    for (int64_t span : SPANS) {
        int64_t first = REPORT_T0 - span;
        std::vector<HEARD_T> heard = far_apart(first, span);
        std::string text;
        for (const HEARD_T &h : heard)
            text += echo_in_any_year(h.time, h.packet);
        std::ofstream(dir + "/capture.txt", std::ios::binary) << text;
        RUN_T run = run_report({"-html", dir + "/report.html", dir + "/capture.txt"});
        ASSERT_EQ(exit_status(run), 0) << span << ": " << run.errors;
        EXPECT_EQ(run.errors, "");
        REPORT_PAGE_T page = read_report(read_file(dir + "/report.html"));
        ASSERT_EQ(page.senders.size(), 2u) << span;
        const PAGE_CHART_T &strips = page.capture.at("senders");
        EXPECT_GE(strips.start + strips.span, REPORT_T0) << span;
        EXPECT_LE(strips.start, first);
        ASSERT_EQ(strips.series.size(), 2u);
        for (size_t i = 0; i < 2; i++) {
            SCOPED_TRACE(testing::Message() << "span " << span << ", sender " << i + 1);
            const PAGE_SECTION_T &section = page.senders[i];
            PAGE_CHART_T strip = strips;
            strip.series = {strips.series[i]};
            expect_bars(strip, heard, 0x81000001 + (uint32_t)i);
            expect_bars(section.charts.at("packets"), heard, 0x81000001 + (uint32_t)i);
            // Silent for decades between its clusters, or heard at its own pace.
            EXPECT_EQ(lines_of(section.charts.at("pwr")), i == 0 ? 2u : 1u);
            EXPECT_EQ(lines_of(section.charts.at("dbm")), i == 0 ? 2u : 1u);
            const PAGE_CHART_T &pwr = section.charts.at("pwr");
            ASSERT_GE(pwr.ticks.size(), 3u);
            ASSERT_LE(pwr.ticks.size(), 6u);
            for (size_t t = 1; t < pwr.ticks.size(); t++)
                EXPECT_GT(pwr.ticks[t].x, pwr.ticks[t - 1].x);
            EXPECT_GE(pwr.ticks.front().x, 72.0);
            EXPECT_LE(pwr.ticks.back().x, 72.0 + 640.0);
            EXPECT_GE(pwr.ticks.back().x - pwr.ticks.front().x, 640.0 / 2) << "ticks spread";
        }
        stop(run);
    }
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
