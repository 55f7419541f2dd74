// quellbeam-senders -html, the real binary in the zone Europe/Berlin, on
// captures that span a change of summer time, the last Sunday of March
// and of October 2026, as the monitor stamps its lines there (in local
// time): the heading, and the ticks of the time axes on both sides of the
// change, each carry their own offset (under the label of the first tick
// and of the first after the change), and each tick's label is the local
// time of its place on the axis.
#include <gtest/gtest.h>

#include <fstream>

#include "report_capture.h"
#include "report_page.h"

enum : int64_t { HOUR = 3600 };

struct CHANGE_T {
    int64_t at;            // seconds since 1970 UTC
    int64_t before, after; // the offsets
    const char *before_text, *after_text;
};

// Europe/Berlin changes at 01:00 UTC.
static const CHANGE_T CHANGES[] = {
    {1774746000, HOUR, 2 * HOUR, "+01:00", "+02:00"}, // 2026-03-29
    {1792890000, 2 * HOUR, HOUR, "+02:00", "+01:00"}, // 2026-10-25
};

static std::string local_of(int64_t time, const CHANGE_T &change, const char *format) {
    time_t local = (time_t)(time + (time < change.at ? change.before : change.after));
    struct tm tm;
    gmtime_r(&local, &tm);
    char text[32];
    strftime(text, sizeof text, format, &tm);
    return text;
}

// Two senders every ten minutes from 22 hours before the change to 26 after.
static std::string capture_across(const CHANGE_T &change, int64_t *first, int64_t *last) {
    std::string text;
    *first = change.at - 22 * HOUR;
    for (int i = 0; i < 48 * 6; i++) {
        for (uint32_t n = 0; n < 2; n++) {
            int64_t t = *first + 600 * i + n;
            TEST_PACKET_T p{0x81000001 + n, (uint16_t)i, (uint8_t)(150 - 60 * n), 3000};
            text += "[" + local_of(t, change, "%Y-%m-%d %H:%M:%S") + "] " + hex_text(p) + "\n";
            *last = t;
        }
    }
    return text;
}

TEST(SendersReport, AChangeOfSummerTimeShowsEachTimeInItsOwnOffset) {
    std::string dir = scratch_dir();
    for (const CHANGE_T &change : CHANGES) {
        SCOPED_TRACE(change.after_text);
        int64_t first, last;
        std::ofstream(dir + "/capture.txt", std::ios::binary)
            << capture_across(change, &first, &last);
        RUN_T run = run_with_input(QUELLBEAM_SENDERS_BINARY,
                                   {"-html", dir + "/report.html", dir + "/capture.txt"}, "",
                                   {"TZ=Europe/Berlin"}, 30000);
        ASSERT_EQ(exit_status(run), 0) << run.errors;
        std::string html = read_file(dir + "/report.html");
        std::string from = local_of(first, change, "%Y-%m-%d %H:%M:%S ") + change.before_text;
        std::string to = local_of(last, change, "%Y-%m-%d %H:%M:%S ") + change.after_text;
        EXPECT_NE(html.find("<p>From <b>" + from + "</b> to <b>" + to + "</b>"), std::string::npos)
            << html.substr(0, 1500);
        EXPECT_NE(html.find("<title>" + from + " to " + to + "</title>"), std::string::npos);
        REPORT_PAGE_T page = read_report(html);
        ASSERT_EQ(page.senders.size(), 2u);
        for (const PAGE_SECTION_T &section : page.senders)
            for (const auto &[kind, chart] : section.charts) {
                ASSERT_GE(chart.ticks.size(), 3u) << kind;
                size_t before = 0, after = 0;
                for (size_t t = 0; t < chart.ticks.size(); t++) {
                    const PAGE_TICK_T &tick = chart.ticks[t];
                    double time = chart.start + (tick.x - 72) / 640 * chart.span;
                    // The tick's place within the rounding of its x.
                    std::string label = local_of((int64_t)(time + 30), change, "%H:%M");
                    EXPECT_EQ(tick.label, label) << kind << " at " << tick.x;
                    bool later = time > change.at;
                    if (tick.offset == (later ? change.after_text : change.before_text))
                        (later ? after : before)++;
                    // The offset where it is new, and nowhere else.
                    bool offset = t == 0 || (later && chart.ticks[t - 1].x <
                                                          72 + 640.0 * (change.at - chart.start) /
                                                                   chart.span);
                    EXPECT_EQ(tick.offset.empty(), !offset) << kind << " " << tick.label;
                }
                EXPECT_EQ(before, 1u) << kind;
                EXPECT_EQ(after, 1u) << kind;
            }
        stop(run);
    }
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
