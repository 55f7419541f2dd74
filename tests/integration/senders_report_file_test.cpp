// The report's file of quellbeam-senders -html, the real binary: the old
// report or the new one at the path, whole, whenever the run is killed;
// two runs at once leave one whole report; an output that is a link, a
// FIFO, a device, a folder or a file that cannot be read is left as it is,
// at once; an input that is not a regular file is refused; a run that read
// no capture, or could not write, leaves the old report; and no new file
// is left beside it.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>

#include "report_capture.h"

static const char OLD_REPORT[] = "<!DOCTYPE html><!-- a report of quellbeam-senders -->\nold";

static void write_file(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A capture of senders, each heard every step seconds, packets times, up to
// REPORT_T0: a time after tomorrow is no capture's.
static std::string capture_of(int senders, int packets, int step = 30) {
    std::string text;
    int64_t start = REPORT_T0 - (int64_t)(packets - 1) * step;
    for (int i = 0; i < packets; i++)
        for (int s = 0; s < senders; s++)
            text += echo_of(start + (int64_t)i * step,
                            {0x81000000u + (uint32_t)s, (uint16_t)i, (uint8_t)(100 + i % 50),
                             (uint16_t)(2600 + (i * 7 + s) % 600)});
    return text;
}

// What is at path, without opening anything but a regular file: its kind
// and mode, with its content or where it links to.
static std::string state_of(const std::string &path) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return "nothing";
    std::string state = std::to_string(status.st_mode) + " ";
    if (S_ISREG(status.st_mode)) return state + read_file(path);
    char target[4096] = "";
    if (S_ISLNK(status.st_mode)) (void)!readlink(path.c_str(), target, sizeof target - 1);
    return state + target;
}

// A new folder for a test, removed on every way out of it, a failed
// assertion too.
struct SCRATCH_T {
    std::string dir = scratch_dir();
    ~SCRATCH_T() {
        (void)!system(("rm -rf '" + dir + "'").c_str());
    }
};

static std::string in_dir(std::string text, const std::string &dir) {
    return replace_all(text, "DIR", dir);
}

// A run killed at any moment, while it reads or while it writes, leaves
// the old report or the new one, whole. What it may leave beside it is its
// own new file, of the name that page.h gives.
TEST(SendersReportFile, AKillAtAnyMomentLeavesTheOldReportOrTheNewOne) {
    SCRATCH_T scratch;
    const std::string &dir = scratch.dir;
    // 200 senders give a report of megabytes, so that a kill falls into
    // its writing too.
    write_file(dir + "/capture.txt", capture_of(200, 250));
    std::string report = dir + "/report.html";
    std::vector<std::string> args{"-html", report, dir + "/capture.txt"};
    // How long a run takes, from its start to its end, for the moments of
    // the kills; it prints nothing.
    auto started = std::chrono::steady_clock::now();
    RUN_T whole = start_program(QUELLBEAM_SENDERS_BINARY, args, "", UTC);
    ASSERT_EQ(waitpid(whole.pid, &whole.status, 0), whole.pid);
    long long run_us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
    whole.pid = -1;
    close(whole.out);
    close(whole.err);
    ASSERT_EQ(exit_status(whole), 0);
    std::string fresh = read_file(report);
    ASSERT_GT(fresh.size(), 1000000u);
    ASSERT_NE(fresh.find("</html>"), std::string::npos);
    std::mt19937 random(20261225);
    std::uniform_int_distribution<long long> moment(0, run_us * 5 / 4);
    int old = 0, fresh_ones = 0, left_behind = 0;
    for (int i = 0; i < 30; i++) {
        write_file(report, OLD_REPORT);
        RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, args, "", UTC);
        usleep((useconds_t)moment(random));
        kill(run.pid, SIGKILL);
        ASSERT_TRUE(wait_exit(run, 30000));
        std::string found = read_file(report);
        ASSERT_TRUE(found == OLD_REPORT ||
                    report_without_clock(found) == report_without_clock(fresh))
            << "run " << i << ": " << found.size() << " bytes, neither report";
        (found == OLD_REPORT ? old : fresh_ones)++;
        std::string own = ".report.html." + std::to_string(run.pid) + ".tmp";
        for (const std::string &name : names_in(dir)) {
            if (name == "capture.txt" || name == "report.html") continue;
            EXPECT_EQ(name, own) << "run " << i;
            unlink((dir + "/" + name).c_str());
            left_behind++;
        }
        stop(run);
    }
    printf("a run of %lld us: %d times the old report, %d times the new; %d new files left\n",
           run_us, old, fresh_ones, left_behind);
}

// Of two runs at once, the one that ends last wins: one whole report of
// either capture, never a mix. The two captures take as long to read, and
// give reports of different lengths, so that a mix would show.
TEST(SendersReportFile, TwoRunsAtOnceLeaveOneWholeReport) {
    SCRATCH_T scratch;
    const std::string &dir = scratch.dir;
    write_file(dir + "/one.txt", capture_of(1, 60000));
    write_file(dir + "/many.txt", capture_of(40, 1500));
    std::map<std::string, std::string> reports; // by capture
    for (const char *capture : {"one.txt", "many.txt"}) {
        RUN_T run = run_report({"-html", dir + "/report.html", dir + "/" + capture});
        ASSERT_EQ(exit_status(run), 0) << run.errors;
        reports[capture] = read_file(dir + "/report.html");
        stop(run);
    }
    ASSERT_NE(reports["one.txt"].size(), reports["many.txt"].size());
    for (int i = 0; i < 6; i++) {
        write_file(dir + "/report.html", OLD_REPORT);
        RUN_T one = start_program(QUELLBEAM_SENDERS_BINARY,
                                  {"-html", dir + "/report.html", dir + "/one.txt"}, "", UTC);
        RUN_T many = start_program(QUELLBEAM_SENDERS_BINARY,
                                   {"-html", dir + "/report.html", dir + "/many.txt"}, "", UTC);
        for (RUN_T *run : {&one, &many}) {
            ASSERT_TRUE(wait_exit(*run, 30000));
            EXPECT_EQ(exit_status(*run), 0) << run->errors;
            EXPECT_EQ(run->errors, "");
        }
        std::string found = read_file(dir + "/report.html");
        EXPECT_TRUE(report_without_clock(found) == report_without_clock(reports["one.txt"]) ||
                    report_without_clock(found) == report_without_clock(reports["many.txt"]))
            << "round " << i << ": " << found.size() << " bytes, neither report";
        EXPECT_EQ(names_in(dir), (std::set<std::string>{"many.txt", "one.txt", "report.html"}));
        stop(one);
        stop(many);
    }
}

// What is at the output's path stays as it was, with one message, and the
// run ends at once, before it reads. DIR is the test's folder; report.html
// in it holds an old report, capture.txt a capture.
TEST(SendersReportFile, AnOutputThatIsNotAReportsFileIsLeftAsItIs) {
    static const struct {
        const char *what;
        const char *make;   // a shell command in DIR
        const char *output; // after -html
        bool as_nobody;     // run as a user who cannot read what root can
        const char *error;
    } CASES[] = {
        {"a link that leads nowhere", "ln -s DIR/made.html DIR/out.html", "DIR/out.html", false,
         "quellbeam-senders: -html \"DIR/out.html\": a symbolic link, neither followed nor "
         "replaced\n"},
        {"a link to a report", "ln -s DIR/report.html DIR/out.html", "DIR/out.html", false,
         "quellbeam-senders: -html \"DIR/out.html\": a symbolic link, neither followed nor "
         "replaced\n"},
        {"a FIFO", "mkfifo DIR/out.html", "DIR/out.html", false,
         "quellbeam-senders: -html \"DIR/out.html\": not a regular file, left as it is\n"},
        {"a folder", "mkdir DIR/out.html", "DIR/out.html", false,
         "quellbeam-senders: -html \"DIR/out.html\": not a regular file, left as it is\n"},
        {"a device", "true", "/dev/null", false,
         "quellbeam-senders: -html \"/dev/null\": not a regular file, left as it is\n"},
        {"a capture that cannot be read", "cp DIR/capture.txt DIR/out.html; chmod 200 DIR/out.html",
         "DIR/out.html", true,
         "quellbeam-senders: -html \"DIR/out.html\": cannot read it (Permission denied), so not "
         "a report: left as it is\n"},
        {"a report that cannot be read", "cp DIR/report.html DIR/out.html; chmod 200 DIR/out.html",
         "DIR/out.html", true,
         "quellbeam-senders: -html \"DIR/out.html\": cannot read it (Permission denied), so not "
         "a report: left as it is\n"},
    };
    std::string capture = echo_of(REPORT_T0, {0x81000001, 1, 100, 3000});
    for (const auto &c : CASES) {
        SCRATCH_T scratch;
        const std::string &dir = scratch.dir;
        chmod(dir.c_str(), 0777); // the user nobody may make files in it
        write_file(dir + "/capture.txt", capture);
        write_file(dir + "/report.html", OLD_REPORT);
        ASSERT_EQ(system(in_dir(c.make, dir).c_str()), 0) << c.what;
        std::string output = in_dir(c.output, dir);
        std::string before = state_of(output);
        std::set<std::string> names = names_in(dir);
        std::vector<std::string> args{"-html", output, dir + "/capture.txt"};
        if (c.as_nobody)
            args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                       QUELLBEAM_SENDERS_BINARY});
        RUN_T run = start_program(c.as_nobody ? "/usr/bin/setpriv" : QUELLBEAM_SENDERS_BINARY, args,
                                  "", UTC);
        EXPECT_TRUE(wait_exit(run, 10000)) << c.what << ": did not end";
        stop(run);
        EXPECT_EQ(exit_status(run), 1) << c.what;
        EXPECT_EQ(run.errors, in_dir(c.error, dir)) << c.what;
        EXPECT_EQ(names_in(dir), names) << c.what;
        EXPECT_EQ(read_file(dir + "/report.html"), OLD_REPORT) << c.what;
        EXPECT_EQ(state_of(output), before) << c.what;
    }
}

// An input that cannot be read twice is refused at once, and the old
// report stays; so it does when no input could be read at all, or when the
// new one could not be written. Reading some of the inputs still makes a
// report of them.
TEST(SendersReportFile, TheOldReportStaysUnlessANewOneIsMade) {
    static const struct {
        const char *what;
        const char *make; // a shell command in DIR
        std::vector<const char *> inputs;
        const char *limit; // of the file size, for ulimit -f; NULL for none
        int status;
        const char *errors;
        bool made; // a new report of capture.txt
    } CASES[] = {
        {"a FIFO as input",
         "mkfifo DIR/fifo",
         {"DIR/capture.txt", "DIR/fifo"},
         NULL,
         1,
         "quellbeam-senders: -html needs regular files, which it reads twice: \"DIR/fifo\" is "
         "not one\n",
         false},
        {"standard input on a pipe",
         "true",
         {"/dev/stdin"},
         NULL,
         1,
         "quellbeam-senders: -html needs regular files, which it reads twice: \"/dev/stdin\" is "
         "not one\n",
         false},
        {"a folder as input",
         "mkdir DIR/folder",
         {"DIR/folder"},
         NULL,
         1,
         "quellbeam-senders: -html needs regular files, which it reads twice: \"DIR/folder\" is "
         "not one\n",
         false},
        {"a missing input",
         "true",
         {"DIR/no-such.log"},
         NULL,
         2,
         "quellbeam-senders: open(\"DIR/no-such.log\"): No such file or directory\n"
         "quellbeam-senders: -html \"DIR/report.html\": no capture could be read, the report "
         "left as it was\n",
         false},
        {"a missing input beside one that is there",
         "true",
         {"DIR/capture.txt", "DIR/no-such.log"},
         NULL,
         2,
         "quellbeam-senders: open(\"DIR/no-such.log\"): No such file or directory\n",
         true},
        {"a file size limit",
         "true",
         {"DIR/capture.txt"},
         "8",
         2,
         "quellbeam-senders: write(\"DIR/report.html\"): File too large\n",
         false},
    };
    for (const auto &c : CASES) {
        SCRATCH_T scratch;
        const std::string &dir = scratch.dir;
        write_file(dir + "/capture.txt", echo_of(REPORT_T0, {0x81000001, 1, 100, 3000}));
        write_file(dir + "/report.html", OLD_REPORT);
        ASSERT_EQ(system(in_dir(c.make, dir).c_str()), 0) << c.what;
        std::set<std::string> names = names_in(dir);
        // The limit through a shell, which ignores the signal of a file too
        // large for its program, so that the write fails instead.
        std::string command = "trap '' XFSZ; ";
        if (c.limit) command += std::string("ulimit -f ") + c.limit + "; ";
        command += "exec " QUELLBEAM_SENDERS_BINARY " -html DIR/report.html";
        for (const char *input : c.inputs)
            command += std::string(" ") + input;
        RUN_T run = start_program("/bin/sh", {"-c", in_dir(command, dir)}, "", UTC, true);
        // Standard input stays open, so that reading it would wait.
        EXPECT_TRUE(wait_exit(run, 10000)) << c.what << ": did not end";
        stop(run);
        EXPECT_EQ(exit_status(run), c.status) << c.what;
        EXPECT_EQ(run.errors, in_dir(c.errors, dir)) << c.what;
        EXPECT_EQ(names_in(dir), names) << c.what;
        std::string html = read_file(dir + "/report.html");
        if (c.made) {
            EXPECT_NE(html.find("id=\"s-81000001\""), std::string::npos) << c.what;
            EXPECT_NE(html.find("</html>"), std::string::npos) << c.what;
        } else {
            EXPECT_EQ(html, OLD_REPORT) << c.what;
        }
    }
}
