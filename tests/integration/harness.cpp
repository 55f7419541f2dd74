/*
 * Runs a program as a child process for tests and watches it from outside, through pipes, a
 * pseudo-terminal, /proc and a virtual X display. A test opens a terminal pair, starts the monitor
 * on the slave's path, sends bytes into the master and searches the text gathered in RUN_T. The
 * reading helpers share pump, which moves bytes from both pipes into output and errors; these
 * strings keep growing, so searches cover the whole run so far. Wait for the terminal to be
 * configured before sending, and end a run with wait_exit or stop so that the child is reaped. The
 * window helpers build on xdotool and tell a new dialog from an old one by its process id.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "ports.h"

// Uses the monotonic clock, so a change of the system time while a test waits neither stretches
// nor cuts a deadline.
static long long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Both sides are close-on-exec, so a started program doesn't inherit them and closing the master
// here really hangs up the line. O_NOCTTY keeps the pair from becoming the test's controlling
// terminal. A failure aborts the whole test process, so callers need not check the result.
PTY_T open_pty() {
    PTY_T pty;
    pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) abort();
    char name[128];
    if (ptsname_r(pty.master, name, sizeof name) != 0) abort();
    pty.path = name;
    pty.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.slave < 0) abort();
    return pty;
}

// Setting the descriptor to -1 makes a second call harmless and lets close_pty follow
// close_master.
void close_master(PTY_T &pty) {
    if (pty.master >= 0) close(pty.master);
    pty.master = -1;
}

void close_pty(PTY_T &pty) {
    close_master(pty);
    if (pty.slave >= 0) close(pty.slave);
    pty.slave = -1;
}

// The child reports its own failures by exit code: 126 when cwd can't be entered, 127 when the
// program can't be executed. The caller sees these through wait_exit, as start_program itself
// doesn't wait.
RUN_T start_program(const std::string &program, const std::vector<std::string> &args,
                    const std::string &cwd, const std::vector<std::string> &env, bool input) {
    // The -1 in the input pair is what run.in gets when no input pipe is asked for, and
    // close_input then has nothing to close.
    int out[2], err[2], in[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) abort();
    if (input && pipe2(in, O_CLOEXEC) != 0) abort();
    RUN_T run;
    run.pid = fork();
    if (run.pid == 0) {
        // A group of its own, like a job started from a shell: Ctrl-C can be
        // sent to it and its children alike.
        setpgid(0, 0);
        // The copies made by dup2 lose the close-on-exec flag and survive execv, while the
        // original pipe ends close there by themselves.
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (input) dup2(in[0], STDIN_FILENO);
        // This comes before execv, so a relative program path is looked up from cwd, not from the
        // test's directory.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        // The split is at the first equals sign: "A=b=c" sets A to "b=c", and "A=" sets it to an
        // empty value rather than unsetting it.
        for (const auto &e : env) {
            size_t equals = e.find('=');
            if (equals == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, equals).c_str(), e.substr(equals + 1).c_str(), 1);
        }
        // execv takes pointers to writable, null-terminated strings. They point into path and
        // copy, so neither may change or go out of scope before the call.
        std::vector<char *> argv;
        std::string path = program;
        argv.push_back(&path[0]);
        std::vector<std::string> copy = args;
        for (auto &a : copy)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    // Parent and child both set the group, because either may run first after the fork. Without
    // this call, stop could signal the group before it exists.
    setpgid(run.pid, run.pid);
    // The parent must give up its write ends: while one stays open, reading the pipe never reaches
    // the end, even after the program has exited.
    close(out[1]);
    close(err[1]);
    if (input) close(in[0]);
    run.out = out[0];
    run.err = err[0];
    run.in = in[1];
    return run;
}

void close_input(RUN_T &run) {
    if (run.in >= 0) close(run.in);
    run.in = -1;
}

RUN_T start(const std::vector<std::string> &args, const std::string &cwd,
            const std::vector<std::string> &env) {
    return start_program(QUELLBEAM_BINARY, args, cwd, env);
}

// Terminal settings belong to the device, not to a descriptor, so the test's own slave handle
// shows what the monitor has set. Both conditions must hold: line editing is off and the input
// speed is 115200.
bool wait_configured(const PTY_T &pty, int timeout_ms) {
    long long deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
        struct termios tio;
        if (tcgetattr(pty.slave, &tio) == 0 && !(tio.c_lflag & ICANON) &&
            cfgetispeed(&tio) == B115200) {
            // The monitor drops stale input right after the settings.
            usleep(150 * 1000);
            return true;
        }
        usleep(5 * 1000);
    }
    return false;
}

// A time-out is recorded as a test failure but doesn't end the function: the run is still
// returned, so the caller can read its output and stop it.
RUN_T start_on(PTY_T &pty, const std::vector<std::string> &extra, const std::string &cwd,
               const std::vector<std::string> &env) {
    std::vector<std::string> args{pty.path};
    args.insert(args.end(), extra.begin(), extra.end());
    RUN_T run = start(args, cwd, env);
    if (!wait_configured(pty)) ADD_FAILURE() << "the monitor never configured " << pty.path;
    return run;
}

// A write may take just part of the bytes, so the loop goes on from done; one broken off by a
// signal is tried again.
void send(const PTY_T &pty, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(pty.master, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) abort();
        done += (size_t)n;
    }
}

// Reads what is there from both pipes, waiting up to wait_ms for something.
// Returns false once both are at their end.
static bool pump(RUN_T &run, int wait_ms) {
    // poll skips an entry whose descriptor is negative and leaves its revents at 0, so a pipe
    // already closed needs no special case here.
    struct pollfd fds[2] = {{run.out, POLLIN, 0}, {run.err, POLLIN, 0}};
    int n = poll(fds, 2, wait_ms);
    // A time-out and a poll broken off by a signal both count as still open; the callers check
    // their own deadlines.
    if (n <= 0) return true;
    bool open = false;
    for (int i = 0; i < 2; i++) {
        int fd = i == 0 ? run.out : run.err;
        std::string &into = i == 0 ? run.output : run.errors;
        if (fd < 0) continue;
        // Any event leads to a read, a hang-up too: data left in the pipe comes first, and a read
        // of 0 bytes then marks the end. Each call does at most one read per pipe.
        if (fds[i].revents) {
            char buffer[65536];
            ssize_t got = read(fd, buffer, sizeof buffer);
            if (got > 0) into.append(buffer, (size_t)got);
            if (got == 0) {
                close(fd);
                (i == 0 ? run.out : run.err) = -1;
                continue;
            }
        }
        open = true;
    }
    return open;
}

// The search starts at the beginning of output, so text that came before the call also matches. To
// wait for a repeated message, compare positions, as burst_window does.
bool read_until(RUN_T &run, const std::string &needle, int timeout_ms) {
    long long deadline = now_ms() + timeout_ms;
    while (run.output.find(needle) == std::string::npos) {
        long long left = deadline - now_ms();
        if (left <= 0) return false;
        if (!pump(run, (int)left) && run.output.find(needle) == std::string::npos) return false;
    }
    return true;
}

// count is the total since the program started, not the number of further lines: after 3 lines, a
// wait for 2 more needs 5.
bool read_lines(RUN_T &run, size_t count, int timeout_ms) {
    long long deadline = now_ms() + timeout_ms;
    while ((size_t)std::count(run.output.begin(), run.output.end(), '\n') < count) {
        long long left = deadline - now_ms();
        if (left <= 0 || !pump(run, (int)left)) return false;
    }
    return true;
}

// The check comes before the deadline, so it runs at least once, even with a time-out of 0.
bool wait_until(const std::function<bool()> &check, int timeout_ms) {
    long long deadline = now_ms() + timeout_ms;
    while (!check()) {
        if (now_ms() >= deadline) return false;
        usleep(50 * 1000);
    }
    return true;
}

// The line feed shows that the number is complete: without that test, a file caught half written
// could give 12 for 1234.
pid_t pid_in(const std::string &path, int timeout_ms) {
    pid_t pid = -1;
    wait_until(
        [&] {
            std::string text = read_file(path);
            if (text.empty() || text.back() != '\n') return false;
            pid = (pid_t)atol(text.c_str());
            return true;
        },
        timeout_ms);
    return pid;
}

// The name in /proc/PID/stat is in parentheses and may hold any character;
// the state follows the last closing one, then the parent.
static bool process_stat(pid_t pid, std::string *name, char *state, pid_t *parent) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t open = stat.find('('), close = stat.rfind(')');
    // With "42 (a b) S 7 1", close is at the parenthesis after b: the state S is 2 characters on
    // and the parent 7 starts 4 on. Text too short for that is refused, and the three results are
    // then left unset.
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size())
        return false;
    *name = stat.substr(open + 1, close - open - 1);
    *state = stat[close + 2];
    *parent = (pid_t)atol(stat.c_str() + close + 4);
    return true;
}

// A process that has ended keeps its /proc entry until its parent reaps it, so the state is
// checked as well as the entry. state is read just when process_stat has filled it.
bool process_gone(pid_t pid) {
    std::string name;
    char state;
    pid_t parent;
    return !process_stat(pid, &name, &state, &parent) || state == 'Z' || state == 'X';
}

pid_t child_named(pid_t parent, const std::string &name) {
    DIR *proc = opendir("/proc");
    if (!proc) return -1;
    pid_t found = -1;
    while (struct dirent *entry = readdir(proc)) {
        // atol gives 0 for names that aren't numbers, such as "self", and the test for pid > 0
        // then drops them. When several children match, the last one listed wins.
        pid_t pid = (pid_t)atol(entry->d_name);
        std::string its_name;
        char state;
        pid_t its_parent;
        if (pid > 0 && process_stat(pid, &its_name, &state, &its_parent) && its_parent == parent &&
            its_name == name.substr(0, 15))
            found = pid;
    }
    closedir(proc);
    return found;
}

// The pipes are emptied between the checks for the end: a program that writes more than a pipe
// holds would otherwise block and never exit. On a time-out the program is left running, for stop
// to end.
bool wait_exit(RUN_T &run, int timeout_ms) {
    long long deadline = now_ms() + timeout_ms;
    for (;;) {
        struct rusage usage;
        pid_t done = wait4(run.pid, &run.status, WNOHANG, &usage);
        if (done == run.pid) {
            // Seconds and microseconds of user and system time are added: 1 s 250000 us and 0 s
            // 500000 us give 1.75.
            run.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                              usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
            // What it wrote is in the pipes; a command it left running may
            // hold them open, so read only what comes without waiting long.
            for (;;) {
                // The reading ends when both pipes are at their end or when a wait of up to 100 ms
                // brings nothing new.
                size_t before = run.output.size() + run.errors.size();
                if (!pump(run, 100)) break;
                if (run.output.size() + run.errors.size() == before) break;
            }
            return true;
        }
        long long left = deadline - now_ms();
        if (left <= 0) return false;
        // With both pipes closed there is nothing left to poll, so a short sleep keeps the loop
        // from spinning. Otherwise pump waits 20 ms at most, which bounds how late the exit is
        // noticed.
        if (run.out < 0 && run.err < 0)
            usleep(10 * 1000);
        else
            pump(run, left < 20 ? (int)left : 20);
    }
}

// The programs run so read their input to its end: it is written whole
// before the wait, into a pipe that they empty as it fills.
RUN_T run_with_input(const std::string &program, const std::vector<std::string> &args,
                     const std::string &input, const std::vector<std::string> &env,
                     int timeout_ms) {
    RUN_T run = start_program(program, args, "", env, true);
    size_t done = 0;
    while (done < input.size()) {
        ssize_t n = write(run.in, input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += (size_t)n;
    }
    // Closing the pipe gives the program its end of input; were it still open, a program reading
    // to the end would wait until the time-out.
    close_input(run);
    if (!wait_exit(run, timeout_ms)) ADD_FAILURE() << program << " did not end";
    return run;
}

// execv doesn't search PATH, so the command goes through env, which does. "x.exe" with argument
// "a" becomes "env wine x.exe a"; the ending is compared in lower case as written.
RUN_T run_program(const std::string &program, const std::vector<std::string> &args,
                  const std::string &input) {
    std::vector<std::string> command{program};
    bool windows = program.size() > 4 && program.compare(program.size() - 4, 4, ".exe") == 0;
    if (windows) command.insert(command.begin(), "wine");
    command.insert(command.end(), args.begin(), args.end());
    return run_with_input("/usr/bin/env", command, input);
}

// Each line feed gets a carriage return whatever stands before it, so text that already has CR LF
// would end up with two.
std::string windows_lines(const std::string &text) {
    std::string out;
    for (char c : text)
        out += c == '\n' ? "\r\n" : std::string(1, c);
    return out;
}

// Meant for a run whose status has been collected. An exit with 3 gives 3, an end by SIGKILL (9)
// gives 137.
int exit_status(const RUN_T &run) {
    return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : 128 + WTERMSIG(run.status);
}

void stop(RUN_T &run) {
    if (run.pid > 0) {
        // The whole group: a command or window it started goes too.
        kill(-run.pid, SIGKILL);
        // A result of 0 means the child hasn't been reaped yet, so it is killed directly and then
        // waited for. After wait_exit has reaped it, waitpid returns -1 and this part is skipped.
        if (waitpid(run.pid, &run.status, WNOHANG) == 0) {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, &run.status, 0);
        }
    }
    close_input(run);
    if (run.out >= 0) close(run.out);
    if (run.err >= 0) close(run.err);
    // With all of these at -1, a second stop does nothing.
    run.out = run.err = -1;
    run.pid = -1;
}

// A stamp is removed wherever it stands, not just at the start of a line, together with the space
// after it. The expression is static so that it is compiled once.
std::string strip_stamps(const std::string &text) {
    static const std::regex stamp(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] )");
    return std::regex_replace(text, stamp, "");
}

// Empty text passes, as it has no line to fail; an empty line within the text fails.
bool all_stamped(const std::string &text) {
    static const std::regex stamped(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] .*)");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!std::regex_match(line, stamped)) return false;
    return true;
}

double process_cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close_paren = content.rfind(')');
    if (close_paren == std::string::npos) return -1;
    // The fields are counted from after the name, which may hold spaces itself. The first one read
    // is therefore number 3, the state.
    std::istringstream fields(content.substr(close_paren + 2));
    std::string field;
    double ticks = 0;
    // Fields 14 and 15 are user and system time in clock ticks: 150 and 50 at 100 ticks a second
    // give 2 seconds. Time of child processes isn't in them.
    for (int i = 3; i <= 15 && fields >> field; i++)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / (double)sysconf(_SC_CLK_TCK);
}

std::string packet_line(const std::vector<unsigned char> &first23) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string line;
    unsigned char sum = 0;
    for (unsigned char b : first23) {
        line += HEX[b >> 4];
        line += HEX[b & 15];
        sum = (unsigned char)(sum + b);
    }
    // The check byte is the negated sum, so all bytes with it add up to 0 modulo 256. For 01 02
    // the sum is 3 and the check FD, which gives "0102FD".
    unsigned char check = (unsigned char)-sum;
    line += HEX[check >> 4];
    line += HEX[check & 15];
    return line;
}

// Wider values go in with the high byte first: tms 0x1234 becomes 12 34. Bits beyond a field's
// width are dropped without notice. The line has no line end, so the caller adds one before
// sending it.
std::string packet_of(unsigned lqi, uint32_t rid, unsigned tms, unsigned mv) {
    auto byte = [](unsigned value, int shift) { return (unsigned char)(value >> shift); };
    return packet_line({0x01,          0x02,          0x03,         0x04,         byte(lqi, 0),
                        byte(rid, 24), byte(rid, 16), byte(rid, 8), byte(rid, 0), 0x05,
                        byte(tms, 8),  byte(tms, 0),  0x06,         byte(mv, 8),  byte(mv, 0),
                        0x00,          0x01,          0x0F,         0x10,         0x20,
                        0x30,          0x40,          0x1B});
}

int exit_status_of(const RUN_T &run) {
    return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : 128 + WTERMSIG(run.status);
}

// The search goes on after the inserted text, so a replacement that contains from isn't replaced
// again: "a" to "aa" turns "aba" into "aabaa". from must not be empty, since an empty string is
// found at every position.
std::string replace_all(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A path without a slash comes back whole, and "/a" gives an empty string.
std::string directory_of(const std::string &path) {
    return path.substr(0, path.rfind('/'));
}

std::string json_text(const std::string &json, const std::string &name) {
    size_t at = json.find("\"" + name + "\":");
    if (at == std::string::npos) return "";
    // The 3 stands for two quotes and the colon. In {"n":"ab","k":7} the name n is found at 1, so
    // the value begins at 5 and ends before the comma at 9; without its quotes it is ab. A value
    // must hold no comma or closing brace, and no space may follow the colon.
    size_t begin = at + name.size() + 3;
    size_t end = json.find_first_of(",}", begin);
    std::string value = json.substr(begin, end - begin);
    if (!value.empty() && value[0] == '"') value = value.substr(1, value.size() - 2);
    return value;
}

// digits is a minimum: 0x1A with 4 gives "001A", but 0x1234 with 2 stays "1234". The buffer has
// room for 15 digits.
std::string hex(unsigned value, int digits) {
    char text[16];
    snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

SENT_T sent_of(const RUN_T &sim) {
    SENT_T s;
    // The last match is taken, and it must start a line after an earlier one; the 1 added below
    // steps over that line feed.
    size_t at = sim.output.rfind("\nsent ");
    if (at == std::string::npos) return s;
    int got = sscanf(sim.output.c_str() + at + 1,
                     "sent %lld packets, %lld faulty lines (%lld check-sum, %lld length, %lld "
                     "noise, %lld over-long)\n",
                     &s.packets, &s.faulty, &s.checksum, &s.length, &s.noise, &s.overlong);
    // A line that matches in part has already filled some counts, so a fresh SENT_T is returned to
    // keep all six at -1.
    return got == 6 ? s : SENT_T();
}

std::string scratch_dir() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/quellbeam-test-XXXXXX";
    if (!mkdtemp(name)) abort();
    return name;
}

// A directory that can't be opened gives the same empty set as one with nothing in it.
std::set<std::string> names_in(const std::string &dir) {
    std::set<std::string> names;
    DIR *folder = opendir(dir.c_str());
    if (!folder) return names;
    while (struct dirent *entry = readdir(folder))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.insert(entry->d_name);
    closedir(folder);
    return names;
}

// Reads until the end of the stream rather than by file size, which also suits /proc files, whose
// size is reported as 0.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

DISPLAY_T start_display() {
    DISPLAY_T display;
    int fds[2];
    // This pipe is made without close-on-exec because Xvfb has to inherit the write end, whose
    // number it gets after -displayfd.
    if (pipe(fds) != 0) return display;
    display.server = fork();
    if (display.server == 0) {
        close(fds[0]);
        std::string fd = std::to_string(fds[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        dup2(null, STDOUT_FILENO);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten",
               "tcp", (char *)nullptr);
        _exit(127);
    }
    // With the parent's write end closed, the read loop below sees the end of the pipe if Xvfb
    // exits without a number.
    close(fds[1]);
    // Xvfb writes the number and the line feed apart, and dies if the pipe is
    // closed in between: read up to the line feed.
    char number[16] = {};
    // The read stops one byte short of the array, so the last byte stays 0 and the string searches
    // always find an end.
    ssize_t got = 0;
    while (got < (ssize_t)sizeof number - 1 && !strchr(number, '\n')) {
        ssize_t n = read(fds[0], number + got, sizeof number - 1 - (size_t)got);
        if (n <= 0) break;
        got += n;
    }
    close(fds[0]);
    // The name stays empty to show the failure, but server holds the process id, so stop_display
    // still has to be called to reap it.
    if (got <= 0) return display;
    display.name = ":" + std::string(number, strcspn(number, "\n"));
    // Ready once a client gets an answer from it.
    for (int i = 0; i < 100; i++) {
        // Up to 100 tries with 50 ms between them. If none gets an answer, the name is cleared
        // again so that callers see a failed start.
        if (!xdotool(display, "getdisplaygeometry").empty()) return display;
        usleep(50 * 1000);
    }
    display.name.clear();
    return display;
}

void stop_display(DISPLAY_T &display) {
    if (display.server <= 0) return;
    kill(display.server, SIGTERM);
    waitpid(display.server, nullptr, 0);
    display.server = -1;
}

// args goes through a shell: quotes in it are needed around patterns, and press_key relies on
// redirections and && working. An empty result can mean a failure, a time-out or simply no output.
std::string xdotool(const DISPLAY_T &display, const std::string &args) {
    std::string command =
        "DISPLAY=" + display.name + " timeout 10 xdotool " + args + " 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    pclose(pipe);
    return out;
}

// xdotool's own --sync gives up with an X error when a window goes away while
// it walks the tree, as happens while a dialog sets itself up; so the search
// is repeated instead.
std::string find_windows(const DISPLAY_T &display, const std::string &title) {
    // The title is used as a regular expression between anchors, inside single quotes: special
    // characters in it act as a pattern, and it can't hold a single quote itself.
    return xdotool(display, "search --name '^" + title + "$'");
}

// The process that made the first window of ids (one a line), as the dialog
// program states it; empty when there is none.
static std::string window_pid(const DISPLAY_T &display, const std::string &ids) {
    std::string id = ids.substr(0, ids.find('\n'));
    return id.empty() ? "" : xdotool(display, "getwindowpid " + id);
}

// Whether one of the windows in ids (one a line) is of another process than
// old (any process, when old is empty). A window being destroyed has no
// process any more: it is not taken for a new one.
static bool one_not_of(const DISPLAY_T &display, const std::string &ids, const std::string &old) {
    std::istringstream lines(ids);
    for (std::string id; std::getline(lines, id);) {
        if (old.empty()) return true;
        // Process ids are compared as the text that xdotool printed, line feed included; old comes
        // from the same function, so both have the same form.
        std::string pid = window_pid(display, id);
        if (!pid.empty() && pid != old) return true;
    }
    return false;
}

// The shown windows named title, once one is of another process than old.
static std::string wait_window_not_of(const DISPLAY_T &display, const std::string &title,
                                      int timeout_ms, const std::string &old) {
    // The last search stays in found even when it saw just the old window, so a time-out must
    // return an empty string instead of it.
    std::string found;
    bool shown = wait_until(
        [&] {
            found = xdotool(display, "search --onlyvisible --name '^" + title + "$'");
            return one_not_of(display, found, old);
        },
        timeout_ms);
    return shown ? found : "";
}

std::string wait_window(const DISPLAY_T &display, const std::string &title, int timeout_ms) {
    return wait_window_not_of(display, title, timeout_ms, "");
}

std::string burst_window(RUN_T &run, const PTY_T &pty, const DISPLAY_T &display,
                         const std::string &title, const std::string &line,
                         const std::string &replaced) {
    // The old process id is taken before the packet goes out, because the old window may be gone
    // afterwards. If replaced is given but has no process any more, old and new couldn't be told
    // apart, so nothing is sent.
    std::string old = window_pid(display, replaced);
    if (!replaced.empty() && old.empty()) return "";
    for (int attempt = 0; attempt < 2; attempt++) {
        // Marks where this attempt's output begins, so a console report from an earlier packet
        // doesn't count as a reason to send again.
        size_t seen = run.output.size();
        send(pty, line);
        std::string found = wait_window_not_of(display, title, 10000, old);
        if (!found.empty()) return found;
        read_until(run, title + ": ", 1000);
        if (run.output.find(title + ": ", seen) == std::string::npos) return "";
    }
    return "";
}

// windowfocus --sync returns once the X server has moved the focus; the
// dialog learns of it before the key, which the server sends after.
bool press_key(const DISPLAY_T &display, const std::string &id, const std::string &key) {
    // The word is printed just when both the focus and the key succeeded, which tells success from
    // an empty result. The redirection is repeated here because the one xdotool adds applies to
    // the echo.
    std::string command =
        "windowfocus --sync " + id + " key " + key + " 2>/dev/null && echo pressed";
    return xdotool(display, command) == "pressed\n";
}

int free_port() {
    return loopback_port(NULL);
}

int listening(int *port, int backlog) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, which makes bind choose a free one; getsockname
    // then reads back which. *port is written on success alone.
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, (struct sockaddr *)&address, sizeof address) != 0 ||
        listen(fd, backlog) != 0 || getsockname(fd, (struct sockaddr *)&address, &size) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// The connection is closed at once with nothing sent, so a server under test sees one short, empty
// connection for each call that succeeds.
bool accepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, (struct sockaddr *)&address, sizeof address) == 0;
    close(fd);
    return ok;
}
