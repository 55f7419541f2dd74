// quellbeam-decode.exe under Wine, in the prefix and display of the Wine
// tests: the records of the Linux build, with CR LF line ends, from a
// capture file and from standard input, where a Ctrl-Z byte of noise must
// not end the input.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "harness.h"

static const std::string PACKET = "010203047881020304051234060BB800010F102030401B15";

// A capture as a Windows console saves it, with noise and a bad line.
static std::string capture() {
    std::string echo = "[2026-12-22 05:24:07] " + PACKET + "\r\n";
    return echo + "[2026-12-22 05:24:08] [ERROR] invalid check-sum = 01\r\n" +
           std::string("\x1a\x00\xff noise\r\n", 11) + echo + "LID = 01\r\n" + echo;
}

TEST(Decoder, RecordsOfTheLinuxBuildFromAFileAndFromStandardInput) {
    std::string dir = scratch_dir();
    std::ofstream(dir + "/capture.txt", std::ios::binary) << capture();
    for (const char *form : {"-json", "-csv"}) {
        RUN_T linux_run = run_program(QUELLBEAM_DECODE_LINUX, {form}, capture());
        ASSERT_EQ(std::count(linux_run.output.begin(), linux_run.output.end(), '\n'),
                  std::string(form) == "-csv" ? 4 : 3)
            << linux_run.output;
        RUN_T file = run_program(QUELLBEAM_DECODE_EXE, {form, dir + "/capture.txt"}, "");
        EXPECT_EQ(WEXITSTATUS(file.status), 0);
        EXPECT_EQ(file.output, windows_lines(linux_run.output)) << form;
        RUN_T input = run_program(QUELLBEAM_DECODE_EXE, {form}, capture());
        EXPECT_EQ(WEXITSTATUS(input.status), 0);
        EXPECT_EQ(input.output, windows_lines(linux_run.output)) << form;
        EXPECT_EQ(input.errors, "");
        for (RUN_T *run : {&linux_run, &file, &input})
            stop(*run);
    }
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

TEST(Decoder, AMissingFileIsOneMessageAndStatus2) {
    RUN_T run = run_program(QUELLBEAM_DECODE_EXE, {"no-such-capture.txt"}, "");
    EXPECT_EQ(WEXITSTATUS(run.status), 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors,
              "quellbeam-decode: open(\"no-such-capture.txt\"): No such file or directory\r\n");
    stop(run);
}
