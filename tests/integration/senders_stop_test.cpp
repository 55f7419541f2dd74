// Ctrl-C and SIGTERM while quellbeam-senders reads its files: the reading
// ends, the table shows what was read, the report is left as it was, and
// the program ends by that signal.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "senders_lines.h"

static const int64_t T0 = 1798000000; // 2026-12-23 04:26:40 UTC
static const int SIGNALS[] = {SIGTERM, SIGINT};

static std::string signal_name(int signal) {
    return signal == SIGTERM ? "SIGTERM" : "SIGINT";
}

// The writing end of the FIFO, once the program has it open for reading;
// writes to it wait for room.
static int writer_of(const std::string &fifo) {
    int writer = -1;
    wait_until([&] { return (writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; });
    if (writer >= 0) fcntl(writer, F_SETFL, fcntl(writer, F_GETFL) & ~O_NONBLOCK);
    return writer;
}

// Until the program waits in a read of the FIFO with nothing left in it: a
// stop signal that came just before the read began would go unseen until
// more came, so the test waits for the read itself.
static bool waits_in_read(int writer, pid_t pid) {
    return wait_until([&] {
        int left = -1;
        std::string waits = read_file("/proc/" + std::to_string(pid) + "/wchan");
        return ioctl(writer, FIONREAD, &left) == 0 && left == 0 &&
               waits.find("pipe_") != std::string::npos;
    });
}

// Where the program has come in the file at path: its read position, -1
// while it does not have it open.
static long long position_in(pid_t pid, const std::string &path) {
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR *dir = opendir(fds.c_str());
    if (!dir) return -1;
    long long position = -1;
    while (struct dirent *entry = readdir(dir)) {
        char target[PATH_MAX];
        ssize_t length = readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (length <= 0 || std::string(target, (size_t)length) != path) continue;
        std::string info = read_file("/proc/" + std::to_string(pid) + "/fdinfo/" + entry->d_name);
        size_t at = info.find("pos:");
        if (at != std::string::npos) position = atoll(info.c_str() + at + 4);
    }
    closedir(dir);
    return position;
}

class SendersStop : public ::testing::Test {
  protected:
    std::string dir = scratch_dir();
    std::string capture = dir + "/capture.txt";

    void SetUp() override {
        std::ofstream(capture) << echo_of(T0, {0x81000001, 1, 100, 3000})
                               << echo_of(T0 + 60, {0x81000001, 2, 100, 3000});
    }
    void TearDown() override {
        (void)!system(("rm -rf '" + dir + "'").c_str());
    }
};

// The table of the lines taken before the stop: those of the capture and
// those of the FIFO, which are later.
TEST_F(SendersStop, StopWhileReadingFilesPrintsTheTableOfWhatWasRead) {
    std::string fifo = dir + "/fifo", later;
    for (int i = 0; i < 1000; i++) // more than a read of the program takes
        later += echo_of(T0 + 120 + i, {0x81000002, (uint16_t)(i + 1), 100, 3000});
    for (int signal : SIGNALS) {
        SCOPED_TRACE(signal_name(signal));
        (void)unlink(fifo.c_str());
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, {capture, fifo}, dir, UTC);
        int writer = writer_of(fifo);
        ASSERT_GE(writer, 0) << "never read the FIFO";
        ASSERT_EQ(write(writer, later.data(), later.size()), (ssize_t)later.size());
        ASSERT_TRUE(waits_in_read(writer, run.pid));
        ASSERT_EQ(kill(run.pid, signal), 0);
        ASSERT_TRUE(wait_exit(run, 10000)) << "the reading went on";
        close(writer);
        EXPECT_TRUE(WIFSIGNALED(run.status)) << "status " << exit_status(run);
        EXPECT_EQ(WTERMSIG(run.status), signal);
        // The stop is no failed read.
        EXPECT_EQ(run.errors, "");
        EXPECT_NE(run.output.find("\n81000001 "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\n81000002 "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\nlines 1002  packets 1002 "), std::string::npos) << run.output;
        stop(run);
    }
}

// A report is all of its captures or none: a stop while it reads leaves the
// old report as it was, with nothing beside it. A large file without a line
// end, which takes no room on the disk, holds the reading.
TEST_F(SendersStop, StopWhileTheReportReadsLeavesTheOldReport) {
    std::string report = dir + "/report.html", endless = dir + "/endless.log";
    RUN_T first = run_with_input(QUELLBEAM_SENDERS_BINARY, {"-html", report, capture}, "", UTC);
    ASSERT_EQ(exit_status(first), 0) << first.errors;
    std::string old = read_file(report);
    ASSERT_NE(old.find("81000001"), std::string::npos);
    std::ofstream(endless).close();
    ASSERT_EQ(truncate(endless.c_str(), 64LL << 30), 0);
    for (int signal : SIGNALS) {
        SCOPED_TRACE(signal_name(signal));
        RUN_T run =
            start_program(QUELLBEAM_SENDERS_BINARY, {"-html", report, capture, endless}, dir, UTC);
        ASSERT_TRUE(wait_until([&] { return position_in(run.pid, endless) > 0; }));
        ASSERT_EQ(kill(run.pid, signal), 0);
        ASSERT_TRUE(wait_exit(run, 10000)) << "the reading went on";
        EXPECT_TRUE(WIFSIGNALED(run.status)) << "status " << exit_status(run);
        EXPECT_EQ(WTERMSIG(run.status), signal);
        EXPECT_EQ(run.errors, "quellbeam-senders: -html \"" + report +
                                  "\": stopped, the report left as it was\n");
        EXPECT_EQ(read_file(report), old);
        EXPECT_EQ(names_in(dir),
                  (std::set<std::string>{"capture.txt", "endless.log", "report.html"}))
            << "left beside it";
        stop(run);
    }
}
