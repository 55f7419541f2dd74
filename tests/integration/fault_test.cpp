// The real binary against faults: the device vanishing at every stage, ports
// that are not serial devices, an unwritable activity log, stop signals with
// output in flight, a closed or broken standard output, extreme arguments.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <regex>

#include "harness.h"
#include "monitor_fixture.h"

static const std::string READ_ERROR = "[ERROR] read(): Input/output error\n";

static long long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 since)
        .count();
}

static bool exists(const std::string &path) {
    return access(path.c_str(), F_OK) == 0;
}

static bool wait_for_file(const std::string &path, int timeout_ms = 5000) {
    for (int waited = 0; waited < timeout_ms; waited += 10) {
        if (exists(path)) return true;
        usleep(10 * 1000);
    }
    return false;
}

class Fault : public MonitorTest {
  protected:
    // Closes the receiver's side and expects the monitor to end soon after,
    // with status 0 and the read error as its last line.
    void expect_end_on_hang_up(int within_ms = 1500) {
        auto begin = std::chrono::steady_clock::now();
        close_master(pty);
        ASSERT_TRUE(wait_exit(run, within_ms + 2000));
        EXPECT_LT(elapsed_ms(begin), within_ms);
        EXPECT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 0);
        EXPECT_EQ(run.errors, "");
    }
};

TEST_F(Fault, DeviceVanishesBeforeTheFirstByte) {
    run = start_on(pty);
    expect_end_on_hang_up();
    EXPECT_EQ(strip_stamps(run.output), READ_ERROR);
}

TEST_F(Fault, DeviceVanishesInTheMiddleOfALine) {
    run = start_on(pty);
    packet();
    send(pty, ":" + GOOD.substr(0, 30));
    ASSERT_TRUE(read_until(run, GOOD + "\n"));
    usleep(100 * 1000);
    expect_end_on_hang_up();
    EXPECT_EQ(strip_stamps(run.output), GOOD + "\n" + READ_ERROR);
}

// The monitor learns of the fault once the command has ended, and then
// reports it within about a second; the burst was counted in full.
TEST_F(Fault, DeviceVanishesDuringACommand) {
    run = start_on(pty, {"-interval", "0", "-shell", "touch started; sleep 2; echo count ${PKT}"},
                   dir);
    packet();
    packet();
    ASSERT_TRUE(wait_for_file(dir + "/started")) << run.output;
    auto begin = std::chrono::steady_clock::now();
    close_master(pty);
    ASSERT_TRUE(wait_exit(run, 6000));
    EXPECT_LT(elapsed_ms(begin), 2000 + 1500);
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    std::string out = strip_stamps(run.output);
    EXPECT_EQ(out, GOOD + "\n" + GOOD +
                       "\ncount 2\nsystem(\"touch started; sleep 2; echo count 2\") = 0\n" +
                       READ_ERROR);
}

TEST_F(Fault, DeviceVanishesWhileAWindowIsOpen) {
    DISPLAY_T display = start_display();
    ASSERT_FALSE(display.name.empty());
    std::string title = "quellbeam fault test " + std::to_string(getpid());
    run = start_on(pty, {"-interval", "0", "-title", title}, dir, {"DISPLAY=" + display.name});
    EXPECT_FALSE(burst_window(run, pty, display, title, ":" + GOOD + "\r\n").empty());
    expect_end_on_hang_up();
    std::string out = strip_stamps(run.output);
    EXPECT_EQ(out.substr(0, GOOD.size() + 1), GOOD + "\n");
    ASSERT_GT(out.size(), READ_ERROR.size());
    EXPECT_EQ(out.substr(out.size() - READ_ERROR.size()), READ_ERROR);
    EXPECT_TRUE(wait_until([&] { return find_windows(display, title).empty(); }))
        << "the window outlived the monitor";
    stop_display(display);
}

// A recorded capture replays from a regular file; its end is a read failure.
TEST_F(Fault, RegularFileIsReadToItsEnd) {
    std::string capture = dir + "/capture.txt";
    std::string lines = ":" + GOOD + "\r\n:BAD\r\n:" + GOOD + "\r\n";
    ASSERT_EQ(system(("printf '" + lines + "' > " + capture).c_str()), 0);
    run = start({capture, "-interval", "0", "-shell", "echo burst ${PKT}"}, dir);
    ASSERT_TRUE(wait_exit(run, 3000));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(strip_stamps(run.output),
              GOOD + "\nBAD\n[ERROR] invalid packet length = 3\n" + GOOD + "\n" + READ_ERROR);
    EXPECT_LT(run.cpu_seconds, 0.2);
}

TEST_F(Fault, FifoIsAQuietLineUntilWrittenAndCtrlCEndsIt) {
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    run = start({fifo}, dir);
    usleep(2500 * 1000);
    EXPECT_LT(process_cpu_seconds(run.pid), 0.1);
    EXPECT_EQ(waitpid(run.pid, &run.status, WNOHANG), 0);
    int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    std::string line = ":" + GOOD + "\r\n";
    ASSERT_EQ(write(writer, line.data(), line.size()), (ssize_t)line.size());
    EXPECT_TRUE(read_until(run, GOOD + "\n"));
    close(writer);
    kill(-run.pid, SIGINT);
    ASSERT_TRUE(wait_exit(run, 2000));
    EXPECT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGINT);
    EXPECT_EQ(strip_stamps(run.output), GOOD + "\n");
}

// However the log fails, the console output is what it would have been.
TEST_F(Fault, UnwritableActivityLogChangesNothingElse) {
    struct {
        const char *name;
        const char *setup; // run in the case's directory
        const char *cwd;   // where the monitor runs, within it
        bool needs_root;   // mounting a file system
    } cases[] = {
        {"a directory of that name", "mkdir quellbeam.txt", ".", false},
        {"a link to a full device", "ln -s /dev/full quellbeam.txt", ".", false},
        {"a read-only file system", "mkdir ro && mount -t tmpfs -o ro tmpfs ro", "ro", true},
        {"a full file system",
         "mkdir full && mount -t tmpfs -o size=8k tmpfs full && (cat /dev/zero > full/fill; true)",
         "full", true},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && geteuid() != 0) continue;
        renew();
        std::string where = dir + "/case" + std::to_string(index++);
        ASSERT_EQ(system(("mkdir -p " + where + " && cd " + where + " && " + c.setup).c_str()), 0);
        run = start_on(pty, {"-dump", "-interval", "0", "-shell", "echo ran ${PKT}"},
                       where + "/" + c.cwd);
        packet();
        bool notified = read_until(run, "system(\"echo ran 1\") = 0\n", 4000);
        stop(run);
        (void)!system(("umount " + where + "/" + c.cwd + " 2>/dev/null").c_str());
        ASSERT_TRUE(notified) << run.output;
        std::string out = strip_stamps(run.output);
        EXPECT_EQ(out.substr(0, 49), GOOD + "\n");
        EXPECT_NE(out.find("AD4 = 1024 mV\nran 1\nsystem(\"echo ran 1\") = 0\n"), std::string::npos)
            << out;
    }
}

// Lines that were read sit in the output while standard output is slow; a
// stop signal then must not lose them. The reader here stalls: the pipe is
// made small and not read until the signal has been sent. Every line that
// the monitor took from the terminal must then be on its output.
TEST_F(Fault, StopSignalWritesOutEveryLineRead) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        renew();
        run = start_on(pty);
        ASSERT_GT(fcntl(run.out, F_SETPIPE_SZ, 4096), 0);
        const std::string line = ":" + GOOD + "\r\n";
        std::string lines;
        for (int i = 0; i < 400; i++)
            lines += line;
        fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
        size_t written = 0;
        for (int i = 0; i < 100 && written < lines.size(); i++) {
            ssize_t n = write(pty.master, lines.data() + written, lines.size() - written);
            if (n > 0) written += (size_t)n;
            usleep(5 * 1000);
        }
        usleep(300 * 1000);
        kill(run.pid, signal);
        ASSERT_TRUE(wait_exit(run, 3000));
        EXPECT_TRUE(WIFSIGNALED(run.status));
        EXPECT_EQ(WTERMSIG(run.status), signal);
        // What the monitor left unread is still on the terminal.
        size_t left = 0;
        fcntl(pty.slave, F_SETFL, fcntl(pty.slave, F_GETFL) | O_NONBLOCK);
        for (int idle = 0; idle < 20;) {
            char buffer[4096];
            ssize_t n = read(pty.slave, buffer, sizeof buffer);
            if (n > 0)
                left += (size_t)n;
            else
                idle++, usleep(10 * 1000);
        }
        size_t taken = (written - left) / line.size();
        // More than the pipe holds: some of it was waiting in the monitor.
        EXPECT_GT(taken * (22 + GOOD.size() + 1), 4096u) << "the output held nothing back";
        std::string out = strip_stamps(run.output);
        size_t echoed = (size_t)std::count(out.begin(), out.end(), '\n');
        EXPECT_EQ(echoed, taken);
        EXPECT_EQ(out.size(), echoed * (GOOD.size() + 1)) << "a line was cut";
        EXPECT_TRUE(all_stamped(run.output));
    }
}

// A reader that has stopped reading for good must not keep a stop signal
// from ending the monitor: what fits leaves, then it ends as signalled.
TEST_F(Fault, StopSignalEndsTheMonitorEvenWhenItsReaderStalls) {
    run = start_on(pty);
    ASSERT_GT(fcntl(run.out, F_SETPIPE_SZ, 4096), 0);
    std::string lines;
    for (int i = 0; i < 200; i++)
        lines += ":" + GOOD + "\r\n";
    send(pty, lines);
    usleep(300 * 1000);
    kill(run.pid, SIGTERM);
    auto begin = std::chrono::steady_clock::now();
    int status = 0;
    pid_t ended = 0;
    while (ended == 0 && elapsed_ms(begin) < 6000) {
        ended = waitpid(run.pid, &status, WNOHANG);
        usleep(20 * 1000);
    }
    ASSERT_EQ(ended, run.pid) << "the monitor hung on its output";
    EXPECT_LT(elapsed_ms(begin), 3500);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    run.pid = -1;
}

// Ctrl-C at the terminal reaches the command and the monitor alike: the
// command ends, the monitor reports it and goes on.
TEST_F(Fault, CtrlCDuringACommandEndsOnlyTheCommand) {
    run = start_on(pty, {"-interval", "0", "-shell", "touch started; sleep 30"}, dir);
    packet();
    ASSERT_TRUE(wait_for_file(dir + "/started"));
    usleep(100 * 1000);
    kill(-run.pid, SIGINT);
    ASSERT_TRUE(read_until(run, "system(\"touch started; sleep 30\") = 130\n", 3000)) << run.output;
    send(pty, ":ABC\r\n");
    EXPECT_TRUE(read_until(run, "ABC\n"));
    EXPECT_EQ(waitpid(run.pid, &run.status, WNOHANG), 0);
}

// A SIGTERM while a command runs ends the command with all that it started,
// then the monitor, as that signal ends a program; a command that ignores
// SIGTERM is killed after its grace. Nothing of it outlives the monitor.
TEST_F(Fault, SigtermDuringACommandEndsItThenTheMonitor) {
    struct {
        const char *name;
        std::string command;
        int status; // of the command's shell
    } cases[] = {
        {"a command that ends on SIGTERM", "sleep 30 & echo $! > held; wait", 128 + SIGTERM},
        {"a command that ignores it", "trap '' TERM; sleep 30 & echo $! > held; wait",
         128 + SIGKILL},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        (void)unlink((dir + "/held").c_str());
        run = start_on(pty, {"-interval", "0", "-shell", c.command}, dir);
        packet();
        pid_t held = pid_in(dir + "/held");
        ASSERT_GT(held, 0) << run.output;
        kill(run.pid, SIGTERM);
        ASSERT_TRUE(wait_exit(run, 10000));
        EXPECT_TRUE(WIFSIGNALED(run.status));
        EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
        EXPECT_TRUE(wait_until([&] { return process_gone(held); }))
            << "the command outlived the monitor";
        EXPECT_EQ(strip_stamps(run.output),
                  GOOD + "\nsystem(\"" + c.command + "\") = " + std::to_string(c.status) + "\n");
    }
}

// The monitor as a shell starts it at a terminal of its own: console is its
// controlling terminal and standard input, with the monitor's group in the
// foreground; its output goes to the pipes of run.
static RUN_T start_at_console(PTY_T &console, const std::vector<std::string> &args,
                              const std::string &cwd) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) abort();
    RUN_T run;
    run.pid = fork();
    if (run.pid == 0) {
        // A new session takes the first terminal that it opens.
        setsid();
        int terminal = open(console.path.c_str(), O_RDWR);
        if (terminal < 0 || dup2(terminal, STDIN_FILENO) < 0 || chdir(cwd.c_str()) != 0) _exit(126);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        std::vector<std::string> copy = args;
        std::vector<char *> argv{(char *)QUELLBEAM_BINARY};
        for (auto &a : copy)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(QUELLBEAM_BINARY, argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    run.out = out[0];
    run.err = err[0];
    return run;
}

// At its terminal the monitor lends it to the command while it runs, as a
// shell does to a job: the command can read it (in the background it would
// be stopped), and the terminal's Ctrl-C reaches the command alone, which
// ends while the monitor goes on and then has its terminal back.
TEST_F(Fault, CommandHasTheMonitorsTerminalWhileItRuns) {
    PTY_T console = open_pty();
    const std::string command = "touch started; read answer; echo got $answer";
    run = start_at_console(console, {pty.path, "-interval", "0", "-shell", command}, dir);
    ASSERT_TRUE(wait_configured(pty)) << run.output;
    packet();
    ASSERT_TRUE(wait_for_file(dir + "/started")) << run.output;
    ASSERT_EQ(write(console.master, "yes\n", 4), 4);
    ASSERT_TRUE(read_until(run, "system(\"" + command + "\") = 0\n")) << run.output;
    EXPECT_NE(run.output.find("\ngot yes\n"), std::string::npos) << run.output;

    ASSERT_EQ(unlink((dir + "/started").c_str()), 0);
    packet();
    ASSERT_TRUE(wait_for_file(dir + "/started")) << run.output;
    ASSERT_EQ(write(console.master, "\x03", 1), 1);
    ASSERT_TRUE(read_until(run, "system(\"" + command + "\") = 130\n")) << run.output;
    send(pty, ":ABC\r\n");
    EXPECT_TRUE(read_until(run, "ABC\n"));
    EXPECT_EQ(tcgetpgrp(console.master), run.pid);
    EXPECT_EQ(waitpid(run.pid, &run.status, WNOHANG), 0);
    close_pty(console);
}

// With standard output closed the port must not take its place: nothing is
// ever written to the device, and notifications still run.
TEST_F(Fault, ClosedStandardOutputNeverReachesThePort) {
    std::string script = dir + "/closed.sh";
    ASSERT_EQ(system(("printf 'exec \"$@\" >&-\\n' > " + script).c_str()), 0);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(dir.c_str()) != 0) _exit(126);
        execl("/bin/sh", "sh", script.c_str(), QUELLBEAM_BINARY, pty.path.c_str(), "-interval", "0",
              "-shell", "touch ran", (char *)nullptr);
        _exit(127);
    }
    run.pid = pid;
    ASSERT_TRUE(wait_configured(pty));
    packet();
    EXPECT_TRUE(wait_for_file(dir + "/ran", 4000));
    int flags = fcntl(pty.master, F_GETFL);
    fcntl(pty.master, F_SETFL, flags | O_NONBLOCK);
    char echoed[256];
    EXPECT_EQ(read(pty.master, echoed, sizeof echoed), -1) << "the monitor wrote to the port";
}

// A reader that goes away ends the monitor at its next line, as it ends any
// filter in a pipeline.
TEST_F(Fault, BrokenPipeEndsTheMonitor) {
    run = start_on(pty);
    close(run.out);
    run.out = -1;
    packet();
    ASSERT_TRUE(wait_exit(run, 3000));
    EXPECT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(WTERMSIG(run.status), SIGPIPE);
}

TEST_F(Fault, ExtremeArguments) {
    std::string huge(10000, 'x');
    RUN_T port = start({"/" + huge});
    ASSERT_TRUE(wait_exit(port));
    EXPECT_EQ(strip_stamps(port.output),
              "[ERROR] open(\"/" + huge.substr(0, 254) + "\"): No such file or directory\n");

    RUN_T usage = start({"-title", huge, "-interval", "-99999999999 junk"});
    ASSERT_TRUE(wait_exit(usage));
    EXPECT_EQ(WEXITSTATUS(usage.status), 1);
    EXPECT_NE(usage.output.find("(*" + huge + ")\n"), std::string::npos);
    EXPECT_NE(usage.output.find("(*-2147483648s)\n"), std::string::npos);

    // A template too long for the text buffer is refused at every burst.
    std::string command = "touch ran; : " + huge;
    run = start_on(pty, {"-interval", "0", "-shell", command}, dir);
    for (int burst = 0; burst < 2; burst++) {
        run.output.clear();
        packet();
        ASSERT_TRUE(read_until(run, "characters\n", 3000));
        EXPECT_EQ(strip_stamps(run.output),
                  GOOD + "\n[ERROR] system(): command longer than 1023 characters\n");
    }
    EXPECT_FALSE(exists(dir + "/ran"));
}
