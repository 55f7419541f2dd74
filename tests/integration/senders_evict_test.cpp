// quellbeam-senders, the real binary, with its 1024 places taken by RIDs
// heard once two days before (a flood of invented RIDs, or a neighbour's
// senders): a real sender heard now takes the place of the oldest of them,
// from standard input, and after a restart with -state as well.
#include <gtest/gtest.h>

#include <time.h>

#include <fstream>
#include <string>
#include <vector>

#include "senders_lines.h"

namespace {

const int FULL = 1024;
const uint32_t REAL = 0x81A1B2C3;

uint32_t invented(int i) {
    return 0x90000000u + (uint32_t)i;
}

// The invented RIDs once each, the first the oldest, two days before now.
std::string invented_lines(int64_t now) {
    std::string lines;
    for (int i = 0; i < FULL; i++)
        lines += echo_of(now - 2 * 86400 + i, {invented(i), 1, 100, 3000});
    return lines;
}

struct WAY_T {
    const char *what;
    bool restart; // the invented RIDs read by a run before, its fleet kept by -state
};

const WAY_T WAYS[] = {
    {"from standard input", false},
    {"after a restart with -state", true},
};

} // namespace

TEST(SendersEvict, ARealSenderTakesThePlaceOfARidHeardOnceDaysBefore) {
    for (const WAY_T &way : WAYS) {
        SCOPED_TRACE(way.what);
        std::string dir = scratch_dir(), state = dir + "/fleet.state";
        int64_t now = time(NULL);
        std::string input = invented_lines(now);
        if (way.restart) {
            std::ofstream(dir + "/invented.txt") << input;
            RUN_T first =
                run_with_input(QUELLBEAM_SENDERS_BINARY,
                               {"-state", state, "-json", dir + "/invented.txt"}, "", UTC);
            ASSERT_EQ(exit_status(first), 0) << first.errors;
            input.clear();
        }
        input += echo_of(now - 60, {REAL, 1, 150, 3000}) + echo_of(now, {REAL, 2, 150, 3000});
        std::vector<std::string> args{"-json"};
        if (way.restart) args = {"-state", state, "-json"};
        RUN_T run = run_with_input(QUELLBEAM_SENDERS_BINARY, args, input, UTC);
        EXPECT_EQ(exit_status(run), 0) << run.errors;
        std::vector<std::string> lines = lines_of(run.output);
        ASSERT_EQ(lines.size(), (size_t)FULL + 1);
        std::map<std::string, std::string> real = json_fields(lines[0]);
        EXPECT_EQ(real["RID"], hex(REAL, 8)) << "the real sender, the least RID";
        EXPECT_EQ(real["packets"], "2");
        EXPECT_EQ(json_fields(lines[1])["RID"], hex(invented(1), 8)) << "the oldest let go";
        EXPECT_EQ(json_fields(lines[FULL - 1])["RID"], hex(invented(FULL - 1), 8));
        EXPECT_NE(lines[FULL].find("\"senders\":1024,"), std::string::npos) << lines[FULL];
        (void)!system(("rm -rf '" + dir + "'").c_str());
    }
}
