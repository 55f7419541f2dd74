// The real binary: command line, port, framing and hang-ups.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "harness.h"
#include "monitor_fixture.h"

// The part of the usage text that no option changes. The tests compare the whole text byte for
// byte, so a changed word in the program must be changed here too.
static const std::string USAGE_HEAD = "QuellBeam Monitor Utility, Version 1.0\n"
                                      "Copyright (c) 2026 the quellbeam developers\n"
                                      "\n"
                                      "Usage: quellbeam port-name [options]\n"
                                      "\n"
                                      "  options: -shell command    ... execute shell command.\n";

// Title and interval appear behind the asterisks as the program holds them when it prints, so
// options read before the mistake show: "-interval 5 -x" gives (*5s).
static std::string usage(const std::string &title, const std::string &interval) {
    return USAGE_HEAD + "           -title text       ... messagebox title. windows only. (*" +
           title + ")\n" + "           -interval seconds ... minimum interval seconds. (*" +
           interval + "s)\n" + "           -dump             ... dump quellbeam packet.\n" + "\n";
}

TEST(CommandLine, UsageTextAndStatus) {
    // Each row brings up the usage text in another way: no arguments, an unknown option, a second
    // port, an option in the wrong case, a lone dash, no port. The last row also shows an interval
    // too large for an int held at 2147483647, and the one before it a negative interval kept as
    // given.
    struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{}, usage("quellbeam", "15")},
        {{"-interval", "5", "-x", "COM3"}, usage("quellbeam", "5")},
        {{"COM3", "COM4"}, usage("quellbeam", "15")},
        {{"-Dump", "COM3"}, usage("quellbeam", "15")},
        {{"-title", "Front door", "-interval", "-7", "-"}, usage("Front door", "-7")},
        {{"-interval", "99999999999", "-dump"}, usage("quellbeam", "2147483647")},
    };
    for (auto &c : cases) {
        RUN_T run = start(c.args);
        ASSERT_TRUE(wait_exit(run));
        EXPECT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 1);
        EXPECT_EQ(run.output, c.text);
        EXPECT_EQ(run.errors, "");
    }
}

TEST(CommandLine, OpenFailureIsOneLineAndStatusZero) {
    // A name without a slash is looked up under /dev, while one with a slash is opened as given.
    struct {
        std::string name;
        std::string line;
    } cases[] = {
        {"/nonexistent/port", "[ERROR] open(\"/nonexistent/port\"): No such file or directory\n"},
        {"noSuchTty", "[ERROR] open(\"/dev/noSuchTty\"): No such file or directory\n"},
        {"/", "[ERROR] open(\"/\"): Is a directory\n"},
    };
    for (auto &c : cases) {
        // The trailing -interval has no value, and still the program goes on to open the port
        // instead of printing its usage.
        RUN_T run = start({c.name, "-interval"});
        ASSERT_TRUE(wait_exit(run));
        EXPECT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 0);
        EXPECT_TRUE(all_stamped(run.output)) << run.output;
        EXPECT_EQ(strip_stamps(run.output), c.line);
        EXPECT_EQ(run.errors, "");
    }
}

TEST(CommandLine, LongPortNameIsCutTo255Characters) {
    // The cut leaves the slash and 254 letters, a legal file name, so the error is a missing file.
    // Uncut, the 400 letters would exceed the 255 bytes that Linux allows for a name and give
    // another error.
    std::string name = "/" + std::string(400, 'p');
    RUN_T run = start({name});
    ASSERT_TRUE(wait_exit(run));
    EXPECT_EQ(strip_stamps(run.output),
              "[ERROR] open(\"" + name.substr(0, 255) + "\"): No such file or directory\n");
}

class Monitor : public MonitorTest {};

TEST_F(Monitor, EchoesLinesAndReportsBadOnes) {
    run = start_on(pty);
    std::string bad_sum = GOOD;
    // Index 47 is the last digit of the 24th byte. Raising it by one raises the sum of the bytes
    // by one, which the monitor reports as 01.
    bad_sum[47] = bad_sum[47] == 'F' ? '0' : (char)(bad_sum[47] + 1);
    // The noise has no colon and leaves no trace. The short and the empty packet are echoed and
    // then reported, the 300 letters are reported as 256 without an echo, and the last packet is
    // taken with a bare newline as its end.
    send(pty, "noise\r\n:" + GOOD + "\r\n:" + bad_sum +
                  "\r\n:0123\r\n:\r\n:" + std::string(300, 'A') + "\r\n:" + GOOD + "\n");
    ASSERT_TRUE(read_until(run, "invalid packet length = 256\n[")) << run.output;
    ASSERT_TRUE(read_until(run, GOOD + "\n", 2000));
    close_master(pty);
    ASSERT_TRUE(wait_exit(run, 3000));
    EXPECT_TRUE(all_stamped(run.output)) << run.output;
    EXPECT_EQ(strip_stamps(run.output), GOOD + "\n" + bad_sum + "\n" +
                                            "[ERROR] invalid check-sum = 01\n"
                                            "0123\n"
                                            "[ERROR] invalid packet length = 4\n"
                                            "\n"
                                            "[ERROR] invalid packet length = 0\n"
                                            "[ERROR] invalid packet length = 256\n" +
                                            GOOD + "\n" + "[ERROR] read(): Input/output error\n");
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.errors, "");
}

TEST_F(Monitor, InputBeforeTheOpenIsDropped) {
    send(pty, ":" + GOOD + "\r\n");
    // The kernel moves written bytes into the terminal's input queue a little
    // later; poll waits for that, so that the line is there before the
    // monitor opens the port, and not only after its drop.
    struct pollfd stale = {pty.slave, POLLIN, 0};
    ASSERT_EQ(poll(&stale, 1, 5000), 1);
    run = start_on(pty);
    // This short packet marks the end of the wait. Had the earlier line survived the open, its
    // echo would stand before ABCD in the output.
    send(pty, ":ABCD\r\n");
    ASSERT_TRUE(read_until(run, "invalid packet length = 4\n"));
    EXPECT_EQ(strip_stamps(run.output), "ABCD\n[ERROR] invalid packet length = 4\n");
}

TEST_F(Monitor, LinePausingAcrossTimeOutsIsOneLine) {
    run = start_on(pty);
    // The second part has no colon of its own, so a monitor that gave up the first 20 digits
    // during the pause would take the rest for noise and never echo the whole line.
    send(pty, ":" + GOOD.substr(0, 20));
    usleep(2300 * 1000);
    send(pty, GOOD.substr(20) + "\r\n");
    ASSERT_TRUE(read_until(run, GOOD + "\n"));
    EXPECT_EQ(strip_stamps(run.output), GOOD + "\n");
}

// Each line must be readable on the pipe while the monitor waits for more.
TEST_F(Monitor, OutputOnAPipeIsPrompt) {
    // Standard output on a pipe is fully buffered by default, so a monitor that did not flush
    // would keep these few bytes back.
    run = start_on(pty);
    for (int i = 0; i < 3; i++) {
        auto begin = std::chrono::steady_clock::now();
        send(pty, ":" + GOOD + "\r\n");
        ASSERT_TRUE(read_until(run, std::string(GOOD + "\n"), 1000));
        auto took = std::chrono::steady_clock::now() - begin;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 500);
        run.output.clear();
    }
}

// The far side going away and the terminal hanging up both end the monitor
// with one read error and status 0, at once and without spinning.
TEST_F(Monitor, HangUpEndsTheProgram) {
    for (int how = 0; how < 2; how++) {
        SCOPED_TRACE(how == 0 ? "master closed" : "terminal hung up");
        if (how == 1) renew();
        run = start_on(pty);
        send(pty, ":" + GOOD + "\r\n");
        ASSERT_TRUE(read_until(run, GOOD + "\n"));
        auto begin = std::chrono::steady_clock::now();
        // TIOCVHANGUP hangs up the terminal while its master stays open. The kernel grants it only
        // to a process with CAP_SYS_ADMIN.
        if (how == 0)
            close_master(pty);
        else
            ASSERT_EQ(ioctl(pty.slave, TIOCVHANGUP), 0);
        ASSERT_TRUE(wait_exit(run, 3000));
        auto took = std::chrono::steady_clock::now() - begin;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1500);
        EXPECT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 0);
        EXPECT_EQ(strip_stamps(run.output), GOOD + "\n[ERROR] read(): Input/output error\n");
        // Reads on a hung-up terminal return at once, so a loop that retried them would show here
        // as CPU time.
        EXPECT_LT(run.cpu_seconds, 0.2);
        EXPECT_EQ(run.errors, "");
    }
}

TEST_F(Monitor, SilenceCostsNoCpu) {
    run = start_on(pty);
    usleep(3000 * 1000);
    EXPECT_LT(process_cpu_seconds(run.pid), 0.1);
    EXPECT_EQ(waitpid(run.pid, &run.status, WNOHANG), 0) << "the monitor ended on a quiet line";
}

TEST_F(Monitor, SecondMonitorOnThePortIsBusy) {
    run = start_on(pty);
    RUN_T second = start({pty.path});
    ASSERT_TRUE(wait_exit(second));
    EXPECT_EQ(strip_stamps(second.output),
              "[ERROR] open(\"" + pty.path + "\"): Device or resource busy\n");
    EXPECT_EQ(WEXITSTATUS(second.status), 0);
    // The first one is unharmed.
    send(pty, ":" + GOOD + "\r\n");
    EXPECT_TRUE(read_until(run, GOOD + "\n"));
}

TEST_F(Monitor, PortLockedByAnotherProgramIsBusy) {
    // The lock belongs to this open file description, so it also conflicts with a monitor started
    // by the same process. O_CLOEXEC keeps the monitor from inheriting the descriptor, and holder
    // stays open until the monitor has ended because closing it would release the lock.
    int holder = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    run = start({pty.path});
    ASSERT_TRUE(wait_exit(run));
    EXPECT_EQ(strip_stamps(run.output),
              "[ERROR] open(\"" + pty.path + "\"): Device or resource busy\n");
    close(holder);
}
