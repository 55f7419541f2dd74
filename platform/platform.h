// The operating system as the monitor sees it: the serial port, the clock and
// standard output. Each system defines all of these: windows.cpp, and the
// files of posix/, one per concern; the build compiles exactly one set.
//
// Every call is thin: it makes the system call and returns -1 with errno set
// on failure, so that the portable caller writes the one "[ERROR] ..." line.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <time.h>

// platform_start - readies the process before anything else: standard
//                  streams that are closed are opened on the null device, so
//                  that the port can never take their place, and the stop
//                  signals (Ctrl-C, SIGTERM) are caught, so that the output
//                  can be written out before the program ends
// stop_signal    - the stop signal that has come, 0 while none has
// stop_now       - ends the program as that signal would have ended it
void platform_start(void);
int stop_signal(void);
void stop_now(int signal);

// reload_watch  - from now on SIGHUP asks the program to read its
//                 configuration again, and no longer ends it; on Windows,
//                 which has no SIGHUP, nothing
// reload_asked  - whether SIGHUP came since the call before
void reload_watch(void);
bool reload_asked(void);

// serial_path   - the device path for a port name, cut to size - 1 characters
// serial_open   - opens and configures the receiver's port; descriptor or -1
// serial_read   - reads what is waiting; bytes read, 0 after one second of
//                 silence, -1 on failure (a vanished device included) or
//                 when a stop signal came (errno EINTR)
// serial_close  - closes the port once, after a read failure
void serial_path(char *buffer, size_t size, const char *name);
int serial_open(const char *path);
int serial_read(int fd, unsigned char *buffer, int size);
void serial_close(int fd);

// clock_now     - seconds since 1970-01-01 00:00 UTC
// clock_now_ms  - the same in milliseconds, for waits that end on a second
// clock_local   - that time in the user's local time; false when it has none
// host_name     - this computer's name into name; false when it has none
// forget_variable - removes the environment variable name from the process,
//                 so that the commands it starts do not inherit it
int64_t clock_now(void);
int64_t clock_now_ms(void);
bool clock_local(int64_t time, struct tm *local);
bool host_name(char *name, size_t size);
void forget_variable(const char *name);

// console_write - writes all bytes to standard output; -1 when it cannot
// console_open  - false when standard output is closed; asked before
//                 platform_start, which opens the null device in its place
int console_write(const char *data, size_t size);
bool console_open(void);

// append_file   - appends size bytes to the file at path in one write, creating
//                 it when needed, and closes it again; -1 when it cannot
int append_file(const char *path, const char *data, size_t size);

// run_command   - runs command through the system's command interpreter, with
//                 the program's standard streams, and waits for its end.
//                 When output is given, the command's standard output and
//                 error are appended to the file of that path instead
//                 (created when needed), so that a full-screen view keeps
//                 its screen and the lines are kept.
//                 Returns its exit status as system() reports it on Windows
//                 (exit 3 gives 3), 128 + n for a command ended by signal n,
//                 or -1 when no process could be started or a stop signal
//                 has come already. On POSIX systems a stop signal during
//                 the command ends the command and all that it started
//                 (SIGTERM or Ctrl-C goes to them; what is left 2 s later is
//                 killed) before run_command returns, and stop_signal then
//                 tells it; with INTERRUPT_ENDS_COMMAND, Ctrl-C ends only the
//                 command and is no stop, as system() has it. On Windows
//                 the console's Ctrl-C reaches the command and the program
//                 alike
enum COMMAND_INTERRUPT { INTERRUPT_ENDS_COMMAND, INTERRUPT_ENDS_ALL };
int run_command(const char *command, COMMAND_INTERRUPT interrupt, const char *output = NULL);

// show_message  - shows text in a window captioned title that the user
//                 dismisses; false when no window can be shown, so that the
//                 caller reports the text on the console instead. Where the
//                 system allows, the window stays up while the monitor goes
//                 on, and a new message replaces a window still open
// close_messages - closes the windows still open, at the end of the run
bool show_message(const char *title, const char *text);
void close_messages(void);
