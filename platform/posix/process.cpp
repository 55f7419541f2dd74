// The process on Linux and other POSIX systems: its start, the stop signals,
// the clocks and the commands that it runs.
#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

// The stop signal that has come, and the process group of the command that
// runs, 0 while none does. The command has a group of its own, so that a stop
// can end it with all that it started: a stop signal goes on to that group,
// which gets COMMAND_GRACE_S to end before it is killed. A Ctrl-C that
// reaches the program is passed on as it came: the terminal sends it to the
// group in its foreground. Where Ctrl-C ends only the command, as system()
// has it, it is no stop.
enum { COMMAND_GRACE_S = 2 };

static volatile sig_atomic_t stop_requested = 0;
static volatile sig_atomic_t command_group = 0;
static volatile sig_atomic_t interrupt_ends_all = 1;
static volatile sig_atomic_t grace_running = 0;

// A stop gives the command its grace; a Ctrl-C that is no stop only reaches
// it, as it would from the terminal.
static void end_command(int signal, bool stopping) {
    pid_t group = command_group;
    if (group <= 0) return;
    (void)kill(-group, signal);
    if (!stopping || grace_running) return;
    grace_running = 1;
    (void)alarm(COMMAND_GRACE_S);
}

static void on_stop(int signal) {
    int saved = errno;
    bool stopping = signal != SIGINT || interrupt_ends_all || command_group <= 0;
    end_command(signal, stopping);
    if (stopping) stop_requested = signal;
    errno = saved;
}

// The grace is over: what is left of the command's group is killed.
static void on_grace_over(int) {
    int saved = errno;
    pid_t group = command_group;
    if (group > 0) (void)kill(-group, SIGKILL);
    errno = saved;
}

void platform_start(void) {
    for (int fd = 0; fd <= STDERR_FILENO; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            (void)open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    // No SA_RESTART: a write blocked on a reader that has stopped reading
    // must come back, so that the stop can take effect.
    action.sa_handler = on_stop;
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    (void)sigaction(SIGINT, &action, NULL);
    (void)sigaction(SIGTERM, &action, NULL);
    action.sa_handler = on_grace_over;
    (void)sigaction(SIGALRM, &action, NULL);
}

int stop_signal(void) {
    return stop_requested;
}

// SIGHUP, as daemons have it: read the configuration again. It interrupts
// a wait (no SA_RESTART) as any signal does, and the wait goes on.
static volatile sig_atomic_t reload_requested = 0;

static void on_reload(int) {
    reload_requested = 1;
}

void reload_watch(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_reload;
    sigemptyset(&action.sa_mask);
    (void)sigaction(SIGHUP, &action, NULL);
}

bool reload_asked(void) {
    bool asked = reload_requested != 0;
    reload_requested = 0;
    return asked;
}

void stop_now(int signal) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    (void)sigaction(signal, &action, NULL);
    (void)raise(signal);
}

int64_t clock_now(void) {
    return (int64_t)time(NULL);
}

int64_t clock_now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

bool clock_local(int64_t time, struct tm *local) {
    time_t t = (time_t)time;
    return localtime_r(&t, local) != NULL;
}

int64_t monotonic_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

extern char **environ;

static void reap(pid_t pid) {
    while (waitpid(pid, NULL, 0) < 0 && errno == EINTR) {
    }
}

// /bin/sh -c in a process group of its own, with the program's standard
// streams and environment, or its output and errors appended to the file at
// output, and no other descriptor of the program's: one that a library
// opened without close-on-exec (a broker's socket) would otherwise outlive
// the program in what the command leaves running.
pid_t spawn_command(const char *command, const char *output) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        (void)posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output,
                                               O_WRONLY | O_APPEND | O_CREAT, 0666);
        (void)posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    (void)posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    const char *argv[] = {"sh", "-c", command, NULL};
    pid_t pid;
    int failed = posix_spawn(&pid, "/bin/sh", &actions, &attributes, (char *const *)argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed) {
        errno = failed;
        return -1;
    }
    // The group must be there before a signal is passed on to it; the child
    // may have set it up already (EACCES once it runs the shell).
    (void)setpgid(pid, pid);
    return pid;
}

void watch_group(pid_t group, COMMAND_INTERRUPT interrupt) {
    interrupt_ends_all = interrupt == INTERRUPT_ENDS_ALL;
    command_group = group;
    // A stop that came while the command started.
    if (stop_requested) end_command(stop_requested, true);
}

void end_group(void) {
    end_command(SIGTERM, true);
}

int group_status(pid_t pid, bool wait) {
    siginfo_t info;
    for (;;) {
        memset(&info, 0, sizeof info);
        int options = WEXITED | WNOWAIT | (wait ? 0 : WNOHANG);
        if (waitid(P_PID, (id_t)pid, &info, options) == 0) break;
        if (errno != EINTR) return -1;
    }
    if (info.si_pid == 0) return GROUP_RUNS;
    if (info.si_code == CLD_EXITED) return info.si_status;
    return 128 + info.si_status;
}

void let_go(pid_t pid) {
    command_group = 0;
    (void)alarm(0);
    // After a stop, nothing of the command outlives the program.
    if (grace_running) (void)kill(-pid, SIGKILL);
    grace_running = 0;
    reap(pid);
}

// Where Ctrl-C is the command's alone and the program has the terminal of
// its standard input, the command gets the terminal while it runs, as a
// shell gives it to a job: a command in the background that reads it or
// sets its modes would be stopped. Ctrl-C at the terminal then reaches the
// command directly. One stopped for touching it before it was its own goes
// on.
static bool lend_terminal(pid_t group) {
    if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return false;
    if (tcsetpgrp(STDIN_FILENO, group) != 0) return false;
    (void)kill(-group, SIGCONT);
    return true;
}

// From the background tcsetpgrp stops the caller unless SIGTTOU is blocked.
static void take_terminal_back(void) {
    sigset_t ttou, before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    (void)sigprocmask(SIG_BLOCK, &ttou, &before);
    (void)tcsetpgrp(STDIN_FILENO, getpgrp());
    (void)sigprocmask(SIG_SETMASK, &before, NULL);
}

// Results as shells report them. Once a stop signal has come, no command
// runs. The command is left unreaped until its end is handled: its group
// cannot be taken by another process before the program lets go of it.
int run_command(const char *command, COMMAND_INTERRUPT interrupt, const char *output) {
    if (stop_requested) return -1;
    pid_t pid = spawn_command(command, output);
    if (pid < 0) return -1;
    watch_group(pid, interrupt);
    bool lent = interrupt == INTERRUPT_ENDS_COMMAND && lend_terminal(pid);
    int status = group_status(pid, true);
    if (lent) take_terminal_back();
    let_go(pid);
    return status;
}

bool host_name(char *name, size_t size) {
    if (size == 0 || gethostname(name, size) != 0) return false;
    name[size - 1] = '\0';
    return name[0] != '\0';
}

void forget_variable(const char *name) {
    (void)unsetenv(name);
}
