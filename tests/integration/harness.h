// Running the real quellbeam binary against a pseudo-terminal, fed by the
// test itself or by the receiver simulator.
//
// The test holds the terminal's master side (the receiver's end) and a
// handle on the slave side, starts the monitor on the slave's path with its
// standard output and standard error on pipes, waits until the monitor has
// configured the port (it drops input that came earlier), then writes bytes
// and reads what the monitor prints.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

struct PTY_T {
    int master = -1;
    int slave = -1;
    std::string path;
};

struct RUN_T {
    pid_t pid = -1;
    int out = -1;           // the program's standard output
    int err = -1;           // the program's standard error
    int in = -1;            // its standard input, when the test writes it
    std::string output;     // all read from out so far
    std::string errors;     // all read from err so far
    int status = -1;        // wait status once it ended
    double cpu_seconds = 0; // user + system time once it ended
};

// open_pty        - a new terminal pair; the test keeps both sides
// close_master    - the receiver goes away: the slave side hangs up
// start_program   - runs program with args in cwd (empty: the current one);
//                   env entries "NAME=value" set a variable, "NAME" unsets it;
//                   with input, its standard input is a pipe that the test
//                   writes through run.in (close_input ends it)
// start           - start_program for quellbeam
// wait_configured - true once the monitor has put the terminal into raw mode
// start_on        - start on the terminal's path plus extra args, and wait
//                   until it is configured
// send            - writes all bytes to the master side
// read_until      - reads output until it contains needle; false on time-out
// read_lines      - reads output until it holds count line feeds; false on
//                   time-out
// wait_exit       - waits for the end, reading the rest of both pipes
// run_with_input  - start_program with input as its whole standard input,
//                   then wait_exit
// run_program     - run_with_input for a program of either build: a .exe
//                   under wine
// exit_status     - the exit status of a run that ended, 128 + n for signal n
// windows_lines   - text with every line end made CR LF, as on Windows
// stop            - ends a monitor that is still running (SIGKILL) and reaps it
// strip_stamps    - output with every "[YYYY-MM-DD HH:MM:SS] " removed
// all_stamped     - every line starts with a time stamp
// scratch_dir     - a new empty directory under /tmp
// read_file       - the whole content of a file, empty when there is none
// names_in        - the names in a directory, hidden ones too
PTY_T open_pty();
void close_master(PTY_T &pty);
void close_pty(PTY_T &pty);
RUN_T start_program(const std::string &program, const std::vector<std::string> &args,
                    const std::string &cwd = "", const std::vector<std::string> &env = {},
                    bool input = false);
void close_input(RUN_T &run);
RUN_T start(const std::vector<std::string> &args, const std::string &cwd = "",
            const std::vector<std::string> &env = {});
bool wait_configured(const PTY_T &pty, int timeout_ms = 5000);
RUN_T start_on(PTY_T &pty, const std::vector<std::string> &extra = {}, const std::string &cwd = "",
               const std::vector<std::string> &env = {});
void send(const PTY_T &pty, const std::string &bytes);
bool read_until(RUN_T &run, const std::string &needle, int timeout_ms = 5000);
bool read_lines(RUN_T &run, size_t count, int timeout_ms = 5000);
bool wait_exit(RUN_T &run, int timeout_ms = 5000);
RUN_T run_with_input(const std::string &program, const std::vector<std::string> &args,
                     const std::string &input, const std::vector<std::string> &env = {},
                     int timeout_ms = 20000);
RUN_T run_program(const std::string &program, const std::vector<std::string> &args,
                  const std::string &input);
int exit_status(const RUN_T &run);
std::string windows_lines(const std::string &text);
void stop(RUN_T &run);
std::string strip_stamps(const std::string &text);
bool all_stamped(const std::string &text);
double process_cpu_seconds(pid_t pid);
std::string scratch_dir();
std::string read_file(const std::string &path);
std::set<std::string> names_in(const std::string &dir);
std::string packet_line(const std::vector<unsigned char> &first23);
// packet_of - the packet line of a sender with these LQI, RID, TMS and PWR,
//             the other fields those of the README's example line
std::string packet_of(unsigned lqi, uint32_t rid, unsigned tms, unsigned mv);

// exit_status_of - a shell's view of how the program ended: its status, or
//                  128 + the signal that ended it
// replace_all    - text with every from replaced by to
// directory_of   - the path up to its last slash
// json_text      - the value of name in a flat JSON object, without the
//                  quotes of a string; empty when there is none
// hex            - value in upper-case hex digits, at least digits of them
int exit_status_of(const RUN_T &run);
std::string replace_all(std::string text, const std::string &from, const std::string &to);
std::string directory_of(const std::string &path);
std::string json_text(const std::string &json, const std::string &name);
std::string hex(unsigned value, int digits);

// The counts of the simulator's last line, "sent N packets, ..."; -1 each
// when it has not printed it.
struct SENT_T {
    long long packets = -1, faulty = -1, checksum = -1, length = -1, noise = -1, overlong = -1;
};
SENT_T sent_of(const RUN_T &sim);

// wait_until - checks again and again for up to timeout_ms; true once check
//              holds. For states that nothing announces, such as a window
//              that has gone.
bool wait_until(const std::function<bool()> &check, int timeout_ms = 10000);

// pid_in       - the process id that a command wrote to path with its line
//                end, once it is there; -1 after timeout_ms
// process_gone - true once process pid has ended: no such process, or one
//                that has ended and waits to be reaped
// child_named  - a child of parent whose program is named name (at most 15
//                characters of it, as the kernel keeps them); -1 when none
pid_t pid_in(const std::string &path, int timeout_ms = 10000);
bool process_gone(pid_t pid);
pid_t child_named(pid_t parent, const std::string &name);

// free_port - a free port on 127.0.0.1, as the system hands one out, for a
//             server of a test
// listening - a socket that listens on a port of 127.0.0.1 that the system
//             hands out, into *port, and takes connections without a word
//             into its backlog of backlog; -1 when none could be made
// accepts   - whether a server on 127.0.0.1 takes connections on port
int free_port();
int listening(int *port, int backlog);
bool accepts(int port);

// A virtual X display for real windows.
struct DISPLAY_T {
    pid_t server = -1;
    std::string name; // ":N", empty when Xvfb could not start
};

// start_display - starts Xvfb on a free display number
// stop_display  - ends it
// xdotool       - runs xdotool with args on the display (10 s at most) and
//                 returns what it printed
// find_windows  - the ids of the windows named exactly title, one a line,
//                 shown or not: a window has its name before it is shown
// wait_window   - the ids of the shown windows named title, once there is
//                 one; empty after timeout_ms
// burst_window  - sends line (a packet line with its line end) and returns
//                 the shown window that the monitor opens for it, in place
//                 of window `replaced` if given (a window of another dialog
//                 process: X may give the new window the old one's id). Under heavy load the dialog
//                 program now and then fails to reach the display as it
//                 starts, and the monitor then rightly reports on the console
//                 instead: one more packet is allowed for that case.
// press_key     - gives shown window id the keyboard focus, waiting until it
//                 has it, then types key into it as a person would
DISPLAY_T start_display();
void stop_display(DISPLAY_T &display);
std::string xdotool(const DISPLAY_T &display, const std::string &args);
std::string find_windows(const DISPLAY_T &display, const std::string &title);
std::string wait_window(const DISPLAY_T &display, const std::string &title, int timeout_ms = 10000);
std::string burst_window(RUN_T &run, const PTY_T &pty, const DISPLAY_T &display,
                         const std::string &title, const std::string &line,
                         const std::string &replaced = "");
bool press_key(const DISPLAY_T &display, const std::string &id, const std::string &key);
