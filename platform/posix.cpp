// The operating system on Linux and other POSIX systems.
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;

// After a stop signal the output has STOP_DRAIN_MS to leave: a reader that
// has stopped reading must not keep the monitor from ending.
enum { READ_TIMEOUT_MS = 1000, EARLY_FAILURE_MS = 500, STOP_DRAIN_MS = 2000 };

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

// A bare name such as ttyUSB0 is a device in /dev; anything with a slash, such
// as a /dev/serial/by-id/ link, is taken as it stands.
void serial_path(char *buffer, size_t size, const char *name) {
    const char *format = strchr(name, '/') ? "%s" : "/dev/%s";
    (void)snprintf(buffer, size, format, name);
}

// Puts the line into the receiver's settings: raw 8N1 at 115200 baud, no flow
// control, modem lines ignored, DTR and RTS off, and drops stale input. The
// drop goes with the new settings in one call: a program that waits for the
// raw settings to appear before it sends (a simulator, a test) must not lose
// its first lines to a drop that comes after them. The results are ignored on
// purpose: a device that refuses a setting (a pipe, a file, a pseudo-terminal
// without modem lines) is used as it is.
static void configure(int fd) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)ioctl(fd, TIOCMBIC, &lines);
    struct termios tio;
    if (tcgetattr(fd, &tio) != 0) return;
    cfmakeraw(&tio);
    (void)cfsetispeed(&tio, B115200);
    (void)cfsetospeed(&tio, B115200);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSAFLUSH, &tio) != 0) (void)tcflush(fd, TCIFLUSH);
}

// One monitor per port. The terminal's exclusive mode stops other users but
// not root, so an exclusive flock guards the port as well; a lock held
// elsewhere is reported as a busy device.
static bool lock_port(int fd) {
    (void)ioctl(fd, TIOCEXCL);
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) errno = EBUSY;
    return false;
}

// Whether a line of /proc/locks is a flock on the file with this device and
// inode: "1: FLOCK  ADVISORY  WRITE 1234 00:05:123 0 EOF".
static bool flock_on(const char *line, const struct stat *file) {
    char kind[16];
    unsigned int high, low;
    unsigned long inode;
    if (sscanf(line, "%*s %15s %*s %*s %*d %x:%x:%lu", kind, &high, &low, &inode) != 4)
        return false;
    return strcmp(kind, "FLOCK") == 0 && high == major(file->st_dev) &&
           low == minor(file->st_dev) && inode == (unsigned long)file->st_ino;
}

// Root gets past the terminal's exclusive mode, and the open alone raises DTR
// and RTS, on the port of the monitor that has it. So a flock held on the
// device is looked for in /proc/locks before the open; where that file is
// missing, the flock after the open still refuses.
static bool locked_elsewhere(const char *path) {
    struct stat file;
    if (stat(path, &file) != 0 || !S_ISCHR(file.st_mode)) return false;
    int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[4096];
    size_t kept = 0;
    bool found = false;
    for (ssize_t got; !found && (got = read(fd, text + kept, sizeof text - 1 - kept)) > 0;) {
        text[kept + (size_t)got] = '\0';
        char *line = text;
        for (char *end; !found && (end = strchr(line, '\n')); line = end + 1) {
            *end = '\0';
            found = flock_on(line, &file);
        }
        // The last line may be incomplete; one longer than the buffer is no lock.
        kept = strlen(line);
        if (kept == sizeof text - 1) kept = 0;
        memmove(text, line, kept);
    }
    close(fd);
    return found;
}

int serial_open(const char *path) {
    if (locked_elsewhere(path)) {
        errno = EBUSY;
        return -1;
    }
    // Non-blocking, so that a port whose carrier is down opens at once; the
    // descriptor stays out of the commands and windows that the monitor starts.
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!lock_port(fd)) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    configure(fd);
    return fd;
}

static int64_t monotonic_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Waits up to one second for input, then takes all that is waiting. A device
// that is readable but yields nothing has hung up (an unplugged adapter, the
// far side of a pseudo-terminal gone, the end of a file): that is a failure
// with EIO, never a time-out, or the monitor would spin on it forever.
int serial_read(int fd, unsigned char *buffer, int size) {
    struct pollfd port = {fd, POLLIN, 0};
    int64_t deadline = monotonic_ms() + READ_TIMEOUT_MS;
    for (;;) {
        int64_t left = deadline - monotonic_ms();
        int ready = poll(&port, 1, left > 0 ? (int)left : 0);
        if (ready == 0) return 0;
        if (ready < 0) {
            if (errno == EINTR && !stop_requested) continue;
            return -1;
        }
        ssize_t got = read(fd, buffer, (size_t)size);
        if (got > 0) return (int)got;
        if (got < 0 && errno == EINTR && stop_requested) return -1;
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got == 0) errno = EIO;
        return -1;
    }
}

void serial_close(int fd) {
    (void)close(fd);
}

int64_t clock_now(void) {
    return (int64_t)time(NULL);
}

bool clock_local(int64_t time, struct tm *local) {
    time_t t = (time_t)time;
    return localtime_r(&t, local) != NULL;
}

// Waits until standard output takes more, within deadline (0: no limit).
static bool wait_for_room(int64_t deadline) {
    struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    for (;;) {
        int64_t left = deadline ? deadline - monotonic_ms() : -1;
        if (deadline && left <= 0) return false;
        int ready = poll(&out, 1, (int)left);
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
        // A stop signal: back to the caller, which sets the deadline.
        if (stop_requested && !deadline) return true;
    }
}

// Standard output may be a pipe that someone set non-blocking: wait for room
// rather than drop a line. Once a stop signal has come, the writes are cut
// to what a pipe with room takes at once, and end at the drain deadline.
int console_write(const char *data, size_t size) {
    int64_t deadline = 0;
    while (size > 0) {
        size_t chunk = size;
        if (stop_requested) {
            if (!deadline) deadline = monotonic_ms() + STOP_DRAIN_MS;
            if (!wait_for_room(deadline)) return -1;
            if (chunk > PIPE_BUF) chunk = PIPE_BUF;
        }
        ssize_t done = write(STDOUT_FILENO, data, chunk);
        if (done > 0) {
            data += done;
            size -= (size_t)done;
            continue;
        }
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && errno == EAGAIN && wait_for_room(0)) continue;
        return -1;
    }
    return 0;
}

// O_NONBLOCK: a FIFO of that name without a reader fails at once instead of
// stopping the monitor.
int append_file(const char *path, const char *data, size_t size) {
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    ssize_t done = write(fd, data, size);
    int error = errno;
    (void)close(fd);
    errno = error;
    return done == (ssize_t)size ? 0 : -1;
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
