// The process on Linux and other POSIX systems: its start, the stop signals,
// the clocks and the commands that it runs.
#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

// The stop signal that has come. While a command runs, the monitor has
// nothing left to write out (it flushed before the command started), so a
// stop signal then ends it at once, as it would without this handler.
static volatile sig_atomic_t stop_requested = 0;
static volatile sig_atomic_t running_command = 0;

static void on_stop(int signal) {
    if (running_command) stop_now(signal);
    stop_requested = signal;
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
}

int stop_signal(void) {
    return stop_requested;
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

// system() runs /bin/sh -c and, while it waits, ignores Ctrl-C in the
// monitor, so that Ctrl-C ends the command and the monitor goes on. Its
// result is a wait status; report the exit status, as shells do.
int run_command(const char *command) {
    running_command = 1;
    int status = system(command);
    running_command = 0;
    if (status == -1) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}
