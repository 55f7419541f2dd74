// The message window on Linux and other POSIX systems: a dialog program.
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

// A dialog that ends within EARLY_FAILURE_MS could not show its window.
enum { EARLY_FAILURE_MS = 500 };

// The message window is a dialog program of its own; the monitor goes on
// reading while it is up. window is the dialog on screen, 0 when none; the
// SIGCHLD handler reaps it when the user dismisses it, and only it, so that
// system() still gets the status of its own child.
static volatile sig_atomic_t window = 0;

static void reap_window(int) {
    int saved = errno;
    pid_t pid = window;
    if (pid > 0 && waitpid(pid, NULL, WNOHANG) == pid) window = 0;
    errno = saved;
}

static void block_reaping(bool block) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGCHLD);
    (void)sigprocmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, NULL);
}

static void watch_windows(void) {
    static bool watching = false;
    if (watching) return;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = reap_window;
    action.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&action.sa_mask);
    watching = sigaction(SIGCHLD, &action, NULL) == 0;
}

static bool has_display(void) {
    const char *x11 = getenv("DISPLAY");
    const char *wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// Looks for program in the directories of PATH.
static bool find_program(char *path, size_t size, const char *program) {
    const char *dirs = getenv("PATH");
    if (!dirs || !*dirs) dirs = "/usr/local/bin:/usr/bin:/bin";
    while (*dirs) {
        const char *end = strchr(dirs, ':');
        size_t length = end ? (size_t)(end - dirs) : strlen(dirs);
        int made = snprintf(path, size, "%.*s/%s", (int)length, dirs, program);
        if (length > 0 && made > 0 && (size_t)made < size && access(path, X_OK) == 0) return true;
        dirs += length;
        if (*dirs == ':') dirs++;
    }
    return false;
}

// Starts the dialog without a shell, with title and text as arguments of
// their own, shown as plain text; its output is discarded.
static pid_t start_dialog(const char *title, const char *text) {
    char path[PATH_MAX];
    const char *zenity[] = {"zenity", "--info", "--no-markup", "--title",
                            title,    "--text", text,          NULL};
    const char *kdialog[] = {"kdialog", "--title", title, "--msgbox", text, NULL};
    const char *const *argv = zenity;
    if (!find_program(path, sizeof path, "zenity")) {
        if (!find_program(path, sizeof path, "kdialog")) return 0;
        argv = kdialog;
    }
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    sigset_t none;
    sigemptyset(&none);
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid;
    int failed = posix_spawn(&pid, path, &files, &attributes, (char *const *)argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    return failed ? 0 : pid;
}

// Waits up to ms milliseconds for pid to end; true with its status if it did.
static bool ended_within(pid_t pid, int ms, int *status) {
    struct timespec pause = {0, 10 * 1000 * 1000};
    for (int waited = 0; waited < ms; waited += 10) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        nanosleep(&pause, NULL);
    }
    return false;
}

// A window still open gives way to the next one. A dialog that ignores the
// request to close is killed, so that the monitor never hangs on it.
static void close_window(void) {
    pid_t pid = window;
    if (pid <= 0) return;
    int status;
    (void)kill(pid, SIGTERM);
    if (!ended_within(pid, 1000, &status)) {
        (void)kill(pid, SIGKILL);
        (void)waitpid(pid, NULL, 0);
    }
    window = 0;
}

// Nobody dismisses a window within half a second: a dialog that fails that
// soon could not show one (zenity without a usable display exits as it does
// for Escape).
bool show_message(const char *title, const char *text) {
    if (!has_display()) return false;
    watch_windows();
    block_reaping(true);
    close_window();
    pid_t pid = start_dialog(title, text);
    int status = 0;
    bool shown = pid > 0;
    if (shown && ended_within(pid, EARLY_FAILURE_MS, &status))
        shown = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    else if (shown)
        window = pid;
    block_reaping(false);
    return shown;
}

void close_messages(void) {
    block_reaping(true);
    close_window();
    block_reaping(false);
}
