// The command of quellbeam-senders -shell on a stream that the test writes
// as it goes, stamped with the clock as the monitor stamps it: a sender
// that stops turns silent, is back when heard again, and turns low; and no
// command for a file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <regex>

#include "senders_lines.h"

static const char COMMAND[] = "echo \"event ${EVENT} ${RID} ${AGE} ${PWR} ${TMS}\"";

static void write_input(RUN_T &run, const std::string &bytes) {
    ASSERT_EQ(write(run.in, bytes.data(), bytes.size()), (ssize_t)bytes.size());
}

// The stamp's seconds of the result line of the event that starts with
// words, and its age; false when it is not there.
static bool event(const std::string &output, const std::string &words, int64_t *stamp,
                  int64_t *age) {
    std::regex line("\\[([0-9: -]+)\\] system\\(\"echo \"event " + words +
                    " ([0-9]+) [0-9]+ [0-9A-F]+\"\"\\) = 0\n");
    std::smatch found;
    if (!std::regex_search(output, found, line)) return false;
    struct tm utc = {};
    strptime(found[1].str().c_str(), "%Y-%m-%d %H:%M:%S", &utc);
    *stamp = timegm(&utc);
    *age = atoll(found[2].str().c_str());
    return true;
}

static size_t count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        n++;
    return n;
}

TEST(SendersAlerts, SilentThenBackAndLowOnAStream) {
    std::string dir = scratch_dir(); // for the activity log of the commands
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, {"-silent", "2", "-shell", COMMAND}, dir,
                              UTC, true);
    int64_t heard = time(NULL);
    write_input(run, echo_of(heard, {0x81000001, 1, 100, 3000}) +
                         echo_of(heard, {0x81000002, 1, 100, 2100}));
    // Low from its first packet; the command's output comes before its result.
    ASSERT_TRUE(read_until(run, "event low 81000002 0 2100 0001\n[")) << run.output;

    // Not heard for longer than 2 s, while no line comes at all.
    int64_t stamp, age;
    ASSERT_TRUE(read_until(run, "system(\"echo \"event silent 81000001 ", 10000)) << run.output;
    ASSERT_TRUE(read_until(run, "3000 0001\"\") = 0\n"));
    ASSERT_TRUE(event(run.output, "silent 81000001", &stamp, &age)) << run.output;
    EXPECT_EQ(age, stamp - heard);
    EXPECT_GT(age, 2);
    EXPECT_LE(age, 5) << "noticed late";

    // Heard again: back, with how long it had not been heard; then low.
    int64_t again = time(NULL);
    write_input(run, echo_of(again, {0x81000001, 2, 100, 3000}));
    ASSERT_TRUE(read_until(run, " 3000 0002\"\") = 0\n")) << run.output;
    ASSERT_TRUE(event(run.output, "back 81000001", &stamp, &age)) << run.output;
    EXPECT_EQ(age, again - heard);
    write_input(run, echo_of(time(NULL), {0x81000001, 3, 100, 2000}) +
                         echo_of(time(NULL), {0x81000001, 4, 100, 2100}));
    ASSERT_TRUE(read_until(run, "event low 81000001 0 2000 0003\"\") = 0\n")) << run.output;
    ASSERT_TRUE(read_until(run, "system(\"echo \"event silent 81000002 ", 10000)) << run.output;
    close_input(run);
    ASSERT_TRUE(wait_exit(run, 10000));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.errors, "");
    // Once each: still low is no new event. Only the sender that is heard
    // may fall silent again by now.
    for (const char *once : {"event low 81000002", "event back 81000001", "event low 81000001",
                             "event silent 81000002"})
        EXPECT_EQ(count(run.output, std::string("system(\"echo \"") + once), 1u) << once;
    EXPECT_LE(count(run.output, "system(\"echo \"event silent 81000001"), 2u);
    // The table at the end.
    EXPECT_NE(run.output.find("\nlines 5  packets 5  duplicates 0"), std::string::npos)
        << run.output;
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// ${PKT} is the sender's packets so far, each counted once: 3 when its
// third packet runs low, after a copy of its second from another receiver.
TEST(SendersAlerts, PktIsTheSendersPacketsSoFar) {
    std::string dir = scratch_dir(); // for the activity log of the commands
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, {"-shell", "echo \"pkt ${RID} ${PKT}\""},
                              dir, UTC, true);
    int64_t now = time(NULL);
    write_input(run, echo_of(now, {0x81000001, 1, 100, 3000}) +
                         echo_of(now, {0x81000002, 1, 100, 3000}) +
                         echo_of(now, {0x81000001, 2, 100, 3000}) +
                         echo_of(now, {0x81000001, 2, 90, 3000}) +
                         echo_of(now, {0x81000001, 3, 100, 2000}));
    close_input(run);
    ASSERT_TRUE(wait_exit(run, 10000));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_NE(run.output.find("system(\"echo \"pkt 81000001 3\"\") = 0\n"), std::string::npos)
        << run.output;
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// A packet of a silent sender that comes late and is older than its latest
// (a receiver that delays, a clock behind) is not the sender heard again: no
// back, and so no silent again after it.
TEST(SendersAlerts, ALateOlderPacketOfASilentSenderIsNotBack) {
    std::string dir = scratch_dir();
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, {"-silent", "2", "-shell", COMMAND}, dir,
                              UTC, true);
    int64_t heard = time(NULL);
    write_input(run, echo_of(heard, {0x81000001, 2, 100, 3000}));
    ASSERT_TRUE(read_until(run, "system(\"echo \"event silent 81000001 ", 10000)) << run.output;
    ASSERT_TRUE(read_until(run, "3000 0002\"\") = 0\n"));
    // Older than its latest, then a packet of another sender whose command
    // shows that the older one has been taken.
    write_input(run, echo_of(heard - 5, {0x81000001, 1, 100, 3000}) +
                         echo_of(time(NULL), {0x81000002, 1, 100, 2000}));
    ASSERT_TRUE(read_until(run, "event low 81000002 0 2000 0001\"\") = 0\n")) << run.output;
    close_input(run);
    ASSERT_TRUE(wait_exit(run, 10000));
    EXPECT_EQ(exit_status(run), 0);
    EXPECT_EQ(count(run.output, "system(\"echo \"event back 81000001"), 0u) << run.output;
    EXPECT_EQ(count(run.output, "system(\"echo \"event silent 81000001"), 1u) << run.output;
    EXPECT_NE(run.output.find("\nlines 3  packets 3  duplicates 0"), std::string::npos)
        << run.output;
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

TEST(SendersAlerts, NoCommandForAFile) {
    std::string dir = scratch_dir();
    std::string capture = echo_of(1798000000, {0x81000001, 1, 100, 2000}) +
                          echo_of(1798000900, {0x81000002, 1, 100, 3000});
    FILE *file = fopen((dir + "/capture.txt").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs(capture.c_str(), file);
    fclose(file);
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, {"-shell", COMMAND, dir + "/capture.txt"},
                              dir, UTC);
    ASSERT_TRUE(wait_exit(run));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    // Silent and low in the table all the same.
    EXPECT_NE(run.output.find("\n81000001  silent "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("system("), std::string::npos) << run.output;
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
