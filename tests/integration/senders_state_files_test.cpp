// quellbeam-senders -state and what is at its path: a state saved while the
// clock ran ahead is taken back to the clock; what cannot be read as a
// state file is left as it is and the program does not start; one program
// a state; the new files of saves killed before are removed at the start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "senders_lines.h"

static void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

static void remove_dir(const std::string &dir) {
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

static void write_input(RUN_T &run, const std::string &bytes) {
    ASSERT_EQ(write(run.in, bytes.data(), bytes.size()), (ssize_t)bytes.size());
}

// A state saved an hour ahead of the clock: one line says so, the packets
// of now are taken, and the sender ages and turns silent after its silence.
TEST(SendersStateFiles, AStateSavedAheadOfTheClockIsTakenBackToIt) {
    std::string dir = scratch_dir();
    std::string state = dir + "/state", ahead = dir + "/ahead.txt";
    int64_t later = time(NULL) + 3600;
    write_file(ahead, echo_of(later - 20, {0x81000A01, 1, 100, 3000}) +
                          echo_of(later - 10, {0x81000A01, 2, 100, 3000}) +
                          echo_of(later, {0x81000A01, 3, 100, 3000}));
    RUN_T saved = run_with_input(QUELLBEAM_SENDERS_BINARY, {"-state", state, ahead}, "", UTC);
    ASSERT_EQ(exit_status(saved), 0) << saved.errors;

    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY,
                              {"-silent", "3", "-shell", "echo \"event ${EVENT} ${RID} ${AGE}\"",
                               "-json", "-state", state},
                              dir, UTC, true);
    // The first from before the start, as from a pipe that held it.
    int64_t now = time(NULL);
    write_input(run, echo_of(now - 1, {0x81000A01, 4, 100, 3000}) +
                         echo_of(now, {0x81000A01, 5, 100, 3000}));
    ASSERT_TRUE(read_until(run, "event silent 81000A01 ", 20000)) << run.output;
    close_input(run);
    ASSERT_TRUE(wait_exit(run, 10000));
    EXPECT_EQ(exit_status(run), 0);
    EXPECT_EQ(run.errors.find("quellbeam-senders: -state \"" + state + "\": 1 sender heard up to "),
              0u)
        << run.errors;
    EXPECT_NE(run.errors.find(" s after the clock's time: taken as heard now\n"), std::string::npos)
        << run.errors;
    EXPECT_NE(run.output.find("\"packets\":5,"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"duplicates\":0,"), std::string::npos) << run.output;
    remove_dir(dir);
}

// What is at the path, and what the program says of it: nothing is
// replaced, and it does not start. The tests run as root, who reads every
// file: what cannot be read is a path through a file (ENOTDIR).
TEST(SendersStateFiles, WhatCannotBeReadAsAStateIsLeftAndTheProgramDoesNotStart) {
    std::string dir = scratch_dir();
    std::string good = dir + "/good", capture = dir + "/capture.txt";
    write_file(capture, echo_of(time(NULL) - 60, {0x81000B01, 1, 100, 3000}));
    RUN_T saved = run_with_input(QUELLBEAM_SENDERS_BINARY, {"-state", good, capture}, "", UTC);
    ASSERT_EQ(exit_status(saved), 0) << saved.errors;
    std::string kept = read_file(good);
    ASSERT_NE(kept.find("81000B01"), std::string::npos) << kept;
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink(good.c_str(), (dir + "/link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir + "/dangling").c_str()), 0);
    write_file(dir + "/file", "x");
    const struct {
        const char *path;
        const char *why;
        mode_t type;
    } CASES[] = {
        {"folder", ": not a regular file", S_IFDIR}, {"fifo", ": not a regular file", S_IFIFO},
        {"link", ": a symbolic link", S_IFLNK},      {"dangling", ": a symbolic link", S_IFLNK},
        {"file/state", "): Not a directory", 0},
    };
    for (const auto &c : CASES) {
        std::string path = dir + "/" + c.path;
        RUN_T run = run_with_input(QUELLBEAM_SENDERS_BINARY, {"-state", path, capture}, "", UTC);
        EXPECT_EQ(exit_status(run), 2) << c.path;
        EXPECT_NE(run.errors.find(path + "\"" + c.why + ": left as it is, not starting\n"),
                  std::string::npos)
            << c.path << ": " << run.errors;
        EXPECT_EQ(run.output, "") << c.path;
        struct stat status;
        if (c.type) {
            ASSERT_EQ(lstat(path.c_str(), &status), 0) << c.path;
            EXPECT_EQ(status.st_mode & S_IFMT, c.type) << c.path;
        }
    }
    EXPECT_EQ(read_file(good), kept) << "the file that the link leads to";
    EXPECT_EQ(read_file(dir + "/file"), "x");
    remove_dir(dir);
}

// A second program on the state is refused and the first goes on, saving.
TEST(SendersStateFiles, ASecondProgramOnOneStateIsRefused) {
    std::string dir = scratch_dir();
    std::string state = dir + "/state";
    RUN_T first = start_program(QUELLBEAM_SENDERS_BINARY, {"-state", state}, dir, UTC, true);
    write_input(first, echo_of(time(NULL), {0x81000C01, 1, 100, 3000}));
    ASSERT_TRUE(wait_until([&] { return read_file(state).find("81000C01") != std::string::npos; }));
    RUN_T second =
        run_with_input(QUELLBEAM_SENDERS_BINARY, {"-state", state, "/dev/null"}, "", UTC);
    EXPECT_EQ(exit_status(second), 2);
    EXPECT_EQ(second.errors, "quellbeam-senders: -state \"" + state +
                                 "\": in use by another quellbeam-senders: not starting\n");
    write_input(first, echo_of(time(NULL), {0x81000C02, 1, 100, 3000}));
    ASSERT_TRUE(wait_until([&] { return read_file(state).find("81000C02") != std::string::npos; }));
    close_input(first);
    ASSERT_TRUE(wait_exit(first, 10000));
    EXPECT_EQ(exit_status(first), 0);
    EXPECT_EQ(first.errors, "");
    RUN_T third = run_with_input(QUELLBEAM_SENDERS_BINARY, {"-state", state, "/dev/null"}, "", UTC);
    EXPECT_EQ(exit_status(third), 0) << "the lock goes with the program: " << third.errors;
    remove_dir(dir);
}

// The number of a process that has ended.
static pid_t ended_pid(void) {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    int status;
    (void)waitpid(pid, &status, 0);
    return pid;
}

// The new files of saves killed before go at the next start; those of a
// process that runs, and files of other names, stay.
TEST(SendersStateFiles, TheNewFilesOfKilledSavesAreRemovedAtTheStart) {
    std::string dir = scratch_dir();
    std::string gone = std::to_string(ended_pid()), running = std::to_string(getpid());
    const std::set<std::string> STAYING = {".state." + running + ".tmp", ".other." + gone + ".tmp",
                                           ".state." + gone + ".txt", "state." + gone + ".tmp"};
    for (const std::string &name : STAYING)
        write_file(dir + "/" + name, "x");
    write_file(dir + "/.state." + gone + ".tmp", "half a state");
    write_file(dir + "/.state." + gone + "-2.tmp", "half a state");
    RUN_T run =
        run_with_input(QUELLBEAM_SENDERS_BINARY, {"-state", dir + "/state", "/dev/null"}, "", UTC);
    EXPECT_EQ(exit_status(run), 0);
    EXPECT_EQ(run.errors, "");
    std::set<std::string> expected = STAYING;
    expected.insert({"state", ".state.lock"});
    EXPECT_EQ(names_in(dir), expected);
    remove_dir(dir);
}
