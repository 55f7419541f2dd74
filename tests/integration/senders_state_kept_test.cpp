// quellbeam-senders -state keeps since when each sender's state began and
// its battery's trend: two days of a capture read in two runs, the state
// kept between them, give what one run over both gives, and a run with
// nothing to read shows what the run before it ended with.
#include <gtest/gtest.h>

#include <time.h>

#include <fstream>

#include "senders_lines.h"

static void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The JSON objects of a run's output: the senders, then the totals.
static std::vector<std::string> objects_of(const RUN_T &run) {
    std::vector<std::string> objects;
    for (const std::string &line : lines_of(run.output))
        if (!line.empty() && line[0] == '{') objects.push_back(line);
    return objects;
}

static std::vector<std::string> json_run(const std::vector<std::string> &args) {
    RUN_T run = run_with_input(QUELLBEAM_SENDERS_BINARY, args, "", UTC);
    EXPECT_EQ(exit_status(run), 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    return objects_of(run);
}

enum { STEP = 600, DAY = 86400 / STEP, SPLIT = 180 };

// Of two senders heard every 10 minutes for two days, their batteries
// falling (the first's faster on the second day), the packets from the
// first-th to before the last-th: the first silent for 200 minutes on the
// first day and heard since; the second weak from its 60th packet and low
// from its 201st.
static std::string packets_of(int64_t start, int first, int last) {
    std::string lines;
    for (int i = first; i < last; i++) {
        int64_t time = start + (int64_t)i * STEP;
        uint16_t tms = (uint16_t)i;
        int faster = i >= DAY ? i - DAY : 0;
        if (i < 100 || i >= 120)
            lines += echo_of(time, {0x81000D01, tms, 100, (uint16_t)(3000 - i - faster + i % 3)});
        lines +=
            echo_of(time, {0x81000D02, tms, (uint8_t)(i < 60 ? 100 : 0), (uint16_t)(2400 - i)});
    }
    return lines;
}

TEST(SendersStateKept, TwoDaysAcrossARestartAreOneRunWithTheirSinceTrendAndForecast) {
    std::string dir = scratch_dir();
    std::string state = dir + "/state", whole = dir + "/whole";
    std::string first = dir + "/first.txt", second = dir + "/second.txt";
    int64_t start = time(NULL) / 3600 * 3600 - 3 * 86400;
    write_file(first, packets_of(start, 0, SPLIT));
    write_file(second, packets_of(start, SPLIT, 2 * DAY));

    std::vector<std::string> ended = json_run({"-json", "-state", state, first});
    ASSERT_EQ(ended.size(), 3u);
    EXPECT_EQ(json_text(ended[0], "since"), iso_of(start + 120 * STEP)) << ended[0];
    EXPECT_NE(json_text(ended[0], "pwr_trend_mv_day"), "null") << ended[0];
    EXPECT_NE(json_text(ended[0], "low_in_days"), "null") << ended[0];
    EXPECT_EQ(json_text(ended[1], "state"), "weak") << ended[1];
    std::vector<std::string> again = json_run({"-json", "-state", state, "/dev/null"});
    EXPECT_EQ(again, ended);

    std::vector<std::string> restarted = json_run({"-json", "-state", state, second});
    std::vector<std::string> straight = json_run({"-json", "-state", whole, first, second});
    ASSERT_EQ(straight.size(), 3u);
    EXPECT_EQ(restarted, straight);
    EXPECT_EQ(json_text(straight[0], "since"), iso_of(start + 120 * STEP)) << straight[0];
    EXPECT_NE(json_text(straight[0], "low_in_days"), "null") << straight[0];
    EXPECT_EQ(json_text(straight[1], "state"), "low") << straight[1];
    EXPECT_EQ(json_text(straight[1], "low_since"), iso_of(start + 201 * STEP)) << straight[1];
    EXPECT_EQ(json_text(straight[1], "weak_since"), json_text(ended[1], "weak_since"));
    EXPECT_NE(json_text(straight[1], "weak_since"), "null") << straight[1];
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
