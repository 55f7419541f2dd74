// quellbeam-senders, the real binary, when its standard output fails: a
// full device, a closed standard output, a terminal that hung up, a reader
// that went away. A write that fails is one message and status 2, in every
// form; a reader that went away is a normal end.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <fstream>

#include "senders_lines.h"

static const int64_t T0 = 1798000000; // 2026-12-23 04:26:40 UTC

// Enough senders that the table leaves in more than one write.
static std::string capture_of_many() {
    std::string capture;
    for (uint32_t i = 0; i < 600; i++)
        capture += echo_of(T0 + i, {0x81000000 + i, 1, 100, (uint16_t)(i % 2 ? 3000 : 2000)});
    return capture;
}

// The program with its standard output redirected by the shell, as in
// "quellbeam-senders -csv x.log > /dev/full".
static RUN_T run_redirected(const std::string &redirection, const std::vector<std::string> &args) {
    std::vector<std::string> all = {"-c", "exec \"$@\" " + redirection, "sh",
                                    QUELLBEAM_SENDERS_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    RUN_T run = start_program("/bin/sh", all, "", UTC);
    EXPECT_TRUE(wait_exit(run, 20000));
    return run;
}

TEST(SendersOutput, AWriteThatFailsIsOneMessageAndStatus2InEveryForm) {
    std::string dir = scratch_dir();
    std::string capture = dir + "/capture.txt";
    std::ofstream(capture) << capture_of_many();
    static const struct {
        const char *redirection, *reason;
    } OUTPUTS[] = {
        {"> /dev/full", "No space left on device"},
        {">&-", "Bad file descriptor"},
        // Standard input, and the results of commands before the table.
        {"> /dev/full < DIR/capture.txt", "No space left on device"},
    };
    for (const auto &output : OUTPUTS) {
        std::string redirection = replace_all(output.redirection, "DIR", dir);
        bool input = redirection.find('<') != std::string::npos;
        for (std::vector<std::string> args :
             std::vector<std::vector<std::string>>{{}, {"-csv"}, {"-json"}, {"-shell", "true"}}) {
            if (!input && !args.empty() && args[0] == "-shell") continue;
            if (!input) args.push_back(capture);
            RUN_T run = run_redirected(redirection, args);
            std::string trace = redirection + (args.empty() ? "" : " " + args[0]);
            EXPECT_EQ(exit_status(run), 2) << trace;
            EXPECT_EQ(run.errors,
                      "quellbeam-senders: write(): " + std::string(output.reason) + "\n")
                << trace;
            stop(run);
        }
    }
    // The report is a file of its own: standard output has nothing to take.
    RUN_T report = run_redirected("> /dev/full", {"-html", dir + "/report.html", capture});
    EXPECT_EQ(exit_status(report), 0);
    EXPECT_EQ(report.errors, "");
    EXPECT_NE(read_file(dir + "/report.html").find("</html>"), std::string::npos);
    stop(report);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// Writes input as the program's whole standard input; then it ends so.
static void expect_end_of_input(RUN_T &run, const std::string &input, int status,
                                const std::string &errors) {
    EXPECT_EQ(write(run.in, input.data(), input.size()), (ssize_t)input.size());
    close_input(run);
    EXPECT_TRUE(wait_exit(run, 20000));
    EXPECT_EQ(exit_status(run), status);
    EXPECT_EQ(run.errors, errors);
    stop(run);
}

// The pipeline's reader ends before the table is written: no message.
TEST(SendersOutput, AReaderThatWentAwayIsANormalEnd) {
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, {"-csv"}, "", UTC, true);
    close(run.out);
    run.out = -1;
    expect_end_of_input(run, capture_of_many(), 0, "");
}

// Reads the terminal's side until it holds needle.
static bool read_terminal_until(const PTY_T &pty, const std::string &needle) {
    std::string shown;
    while (shown.find(needle) == std::string::npos) {
        struct pollfd ready = {pty.master, POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0) return false;
        char buffer[4096];
        ssize_t got = read(pty.master, buffer, sizeof buffer);
        if (got <= 0) return false;
        shown.append(buffer, (size_t)got);
    }
    return true;
}

// The live view's terminal hangs up under it: its frames and its last table
// cannot be written.
TEST(SendersOutput, TheLiveViewOnATerminalThatHungUp) {
    PTY_T pty = open_pty();
    RUN_T run = start_program(
        "/bin/sh", {"-c", "exec \"$@\" > " + pty.path, "sh", QUELLBEAM_SENDERS_BINARY, "-live"}, "",
        UTC, true);
    ASSERT_TRUE(read_terminal_until(pty, "\x1b[?1049h")) << "the view did not start";
    close_master(pty);
    expect_end_of_input(run, echo_of(T0, {0x81000001, 1, 100, 3000}), 2,
                        "quellbeam-senders: write(): Input/output error\n");
    close_pty(pty);
}
