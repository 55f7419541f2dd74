// quellbeam-senders.exe under Wine, in the prefix of the Wine tests: the
// table, CSV and JSON forms of the Linux build, with CR LF line ends, from
// a capture file and from standard input, where a Ctrl-Z byte of noise must
// not end the input; the live view refused on a pipe; and the HTML report of
// the Linux build, byte for byte, in place of the one before, which a
// capture that could not be read leaves.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>

#include "harness.h"
#include "senders_lines.h"

// A capture as a Windows console saves it, stamped an hour ahead of the
// clock, so that the ages from the clock of standard input are 0 on any
// machine (a time more than a day ahead would be passed over as no
// capture's): two senders, one low, noise and the monitor's reports of
// faulty lines; and a third sender's record of quellbeam-decode, with a
// blank before it and a field of its own. The same text for every run.
static std::string capture() {
    static const struct {
        int seconds; // after the first line
        const char *text;
    } LINES[] = {
        {0, " 010203047881020304051234060BB800010F102030401B15"},
        {1, " [ERROR] invalid check-sum = 01"},
        {-1, "\x1a\xff noise"},
        {3, " 010203047881020304051235060BB800010F102030401B14"},
        {-1, "LID = 01"},
        {5, " 0123"},
        {5, " [ERROR] invalid packet length = 4"},
        {63, " 010203047881020304051236060BB800010F102030401B13"},
        {113, " 01020304788102030605123706083400010F102030401B97"},
    };
    static const time_t start = time(NULL) + 3600;
    std::string text;
    for (const auto &line : LINES) {
        if (line.seconds >= 0) {
            time_t when = start + line.seconds;
            struct tm local;
            char stamp[32];
            localtime_r(&when, &local);
            strftime(stamp, sizeof stamp, "[%Y-%m-%d %H:%M:%S]", &local);
            text += stamp;
        }
        text += std::string(line.text) + "\r\n";
    }
    time_t when = start + 120;
    struct tm utc;
    char iso[32];
    gmtime_r(&when, &utc);
    strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
    text += std::string(" {\"TIM\":\"") + iso +
            "\",\"LID\":\"01\",\"CMD\":\"02\",\"IDE\":\"03\",\"PVE\":\"04\",\"LQI\":120,"
            "\"DBM\":-56,\"RID\":\"81020307\",\"RNM\":\"05\",\"TMS\":\"1234\",\"CNT\":\"06\","
            "\"PWR\":3000,\"DI\":\"01\",\"DIM\":\"0F\",\"AD1\":268,\"AD2\":520,\"AD3\":772,"
            "\"AD4\":1024,\"receiver\":{\"name\":\"north\",\"gain\":-1.5}}\r\n";
    return text;
}

TEST(Senders, TheFormsOfTheLinuxBuildFromAFileAndFromStandardInput) {
    std::string dir = scratch_dir();
    std::ofstream(dir + "/capture.txt", std::ios::binary) << capture();
    for (const char *form : {"-json", "-csv", "-low"}) {
        std::vector<std::string> args{form};
        if (std::string(form) == "-low") args.push_back("2900"); // and the table
        for (bool file : {true, false}) {
            std::vector<std::string> with_input = args;
            if (file) with_input.push_back(dir + "/capture.txt");
            RUN_T linux_run =
                run_program(QUELLBEAM_SENDERS_LINUX, with_input, file ? "" : capture());
            ASSERT_NE(linux_run.output.find("81020306"), std::string::npos) << linux_run.output;
            ASSERT_NE(linux_run.output.find("81020307"), std::string::npos) << linux_run.output;
            ASSERT_NE(linux_run.output.find("low"), std::string::npos) << linux_run.output;
            RUN_T run = run_program(QUELLBEAM_SENDERS_EXE, with_input, file ? "" : capture());
            EXPECT_EQ(exit_status(run), 0);
            EXPECT_EQ(run.output, windows_lines(linux_run.output)) << form << " " << file;
            EXPECT_EQ(run.errors, "");
            stop(linux_run);
            stop(run);
        }
    }
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

TEST(Senders, TheLiveViewIsRefusedOnAPipe) {
    RUN_T run = run_program(QUELLBEAM_SENDERS_EXE, {"-live"}, capture());
    EXPECT_EQ(exit_status(run), 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "quellbeam-senders: -live needs a terminal as standard output\r\n");
    stop(run);
}

// The report is a file of LF lines on both systems, so the same bytes.
TEST(Senders, TheReportOfTheLinuxBuild) {
    std::string dir = scratch_dir();
    std::ofstream(dir + "/capture.txt", std::ios::binary) << capture();
    RUN_T linux_run = run_program(QUELLBEAM_SENDERS_LINUX,
                                  {"-html", dir + "/linux.html", dir + "/capture.txt"}, "");
    ASSERT_EQ(exit_status(linux_run), 0) << linux_run.errors;
    std::string report = read_file(dir + "/linux.html");
    ASSERT_NE(report.find("id=\"s-81020306\""), std::string::npos);
    // The same file named in both, so that the report tells the same name.
    ASSERT_EQ(rename((dir + "/linux.html").c_str(), (dir + "/report.html").c_str()), 0);
    RUN_T run = run_program(QUELLBEAM_SENDERS_EXE,
                            {"-html", dir + "/report.html", dir + "/capture.txt"}, "");
    EXPECT_EQ(exit_status(run), 0);
    EXPECT_EQ(run.output + run.errors, "");
    // The same but for the lines of the clock: when each was made.
    std::string written = read_file(dir + "/report.html");
    EXPECT_TRUE(report_without_clock(written) == report_without_clock(report))
        << "the reports differ";
    // It took the old report's place, and left nothing beside it.
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"capture.txt", "report.html"}));
    // A capture named as the report is left as it is, and so is the report
    // when no capture could be read.
    RUN_T kept = run_program(QUELLBEAM_SENDERS_EXE,
                             {"-html", dir + "/capture.txt", dir + "/report.html"}, "");
    EXPECT_EQ(exit_status(kept), 1);
    EXPECT_EQ(kept.errors, "quellbeam-senders: -html \"" + dir +
                               "/capture.txt\": not a report, left as it is\r\n")
        << "standard output: " << kept.output;
    EXPECT_EQ(read_file(dir + "/capture.txt"), capture());
    RUN_T missing = run_program(QUELLBEAM_SENDERS_EXE,
                                {"-html", dir + "/report.html", dir + "/missing.txt"}, "");
    EXPECT_EQ(exit_status(missing), 2) << missing.errors;
    EXPECT_TRUE(read_file(dir + "/report.html") == written) << "the old report changed";
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"capture.txt", "report.html"}));
    // Standard input cannot be read twice.
    RUN_T refused = run_program(QUELLBEAM_SENDERS_EXE, {"-html", dir + "/report.html"}, capture());
    EXPECT_EQ(exit_status(refused), 1);
    EXPECT_EQ(refused.errors,
              "quellbeam-senders: -html needs capture files, which it reads twice\r\n");
    for (RUN_T *r : {&linux_run, &run, &refused, &kept, &missing})
        stop(*r);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
