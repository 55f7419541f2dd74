#include "tools/sim/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

enum {
    STEP_MS = 10,    // how often a wait for the reader looks again
    SLICE_MS = 100,  // the longest sleep between two looks at the stop flag
    SETTLE_MS = 150, // a reader may drop its input just after its settings
};

static int64_t monotonic_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Closes fd keeping errno, for the failure paths.
static void close_quietly(int fd) {
    int error = errno;
    (void)close(fd);
    errno = error;
}

bool open_terminal(TERMINAL_T *terminal, const volatile sig_atomic_t *stop) {
    memset(terminal, 0, sizeof *terminal);
    terminal->stop = stop;
    terminal->slave = -1;
    // Non-blocking, so that a full queue makes the writer wait in poll, where
    // a stop can reach it. The master keeps the terminal's settings as they
    // are: termios calls on it would change the reader's side.
    terminal->master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal->master < 0) return false;
    if (grantpt(terminal->master) != 0 || unlockpt(terminal->master) != 0 ||
        ptsname_r(terminal->master, terminal->path, sizeof terminal->path) != 0) {
        close_quietly(terminal->master);
        return false;
    }
    terminal->slave = open(terminal->path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal->slave < 0) {
        close_quietly(terminal->master);
        return false;
    }
    return true;
}

// Only a symbolic link is replaced: a file or directory at link is the
// user's, and a link left behind by a simulator that was killed is not.
bool link_terminal(const TERMINAL_T *terminal, const char *link) {
    struct stat old;
    if (lstat(link, &old) == 0 && S_ISLNK(old.st_mode) && unlink(link) != 0) return false;
    return symlink(terminal->path, link) == 0;
}

void unlink_terminal(const TERMINAL_T *terminal, const char *link) {
    char target[TERMINAL_PATH_SIZE];
    ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0) return;
    target[length] = '\0';
    // Another simulator may have taken the link over meanwhile: leave it.
    if (strcmp(target, terminal->path) == 0) (void)unlink(link);
}

// After a stop, what is already on its way gets a short grace; without a
// reader that keeps up, the wait ends there.
static bool may_wait(TERMINAL_T *terminal) {
    if (!*terminal->stop) return true;
    int64_t now = monotonic_ms();
    if (terminal->give_up == 0) terminal->give_up = now + STOP_GRACE_MS;
    return now < terminal->give_up;
}

bool rest(TERMINAL_T *terminal, int64_t ms) {
    int64_t deadline = monotonic_ms() + ms;
    for (;;) {
        if (*terminal->stop) return false;
        int64_t left = deadline - monotonic_ms();
        if (left <= 0) return true;
        // A signal cuts the sleep short; the loop then sees the stop.
        int64_t slice = left < SLICE_MS ? left : (int64_t)SLICE_MS;
        struct timespec pause = {(time_t)(slice / 1000), (long)(slice % 1000) * 1000000};
        (void)nanosleep(&pause, NULL);
    }
}

// The monitor opens the port, sets raw mode at 115200 baud and then drops
// the input it holds: bytes sent before that settles would be lost.
bool wait_reader(TERMINAL_T *terminal) {
    for (;;) {
        struct termios tio;
        if (tcgetattr(terminal->slave, &tio) == 0 && !(tio.c_lflag & ICANON) &&
            cfgetispeed(&tio) == B115200)
            return rest(terminal, SETTLE_MS);
        if (!rest(terminal, STEP_MS)) return false;
    }
}

bool put_bytes(TERMINAL_T *terminal, const char *data, size_t size) {
    while (size > 0) {
        ssize_t done = write(terminal->master, data, size);
        if (done > 0) {
            data += done;
            size -= (size_t)done;
            continue;
        }
        if (done < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (!may_wait(terminal)) return false;
        // The queue is full: wait for room. Whatever poll says, the next
        // write tells.
        struct pollfd room = {terminal->master, POLLOUT, 0};
        (void)poll(&room, 1, SLICE_MS);
    }
    return true;
}

// The reader has taken every byte when the slave side holds nothing to read.
// poll on the slave first moves bytes still in the terminal's buffers into
// its read queue; a byte count alone can miss bytes on their way.
static bool drained(const TERMINAL_T *terminal) {
    struct pollfd input = {terminal->slave, POLLIN, 0};
    if (poll(&input, 1, 0) != 0) return false;
    int waiting = 0;
    return ioctl(terminal->slave, FIONREAD, &waiting) == 0 && waiting == 0;
}

// A reader in the middle of a read has emptied the read queue before it
// lets the terminal move in the bytes still held back for want of room, so
// an empty queue counts only when it is still empty a step later.
bool wait_drained(TERMINAL_T *terminal) {
    for (int empty_looks = 0;;) {
        empty_looks = drained(terminal) ? empty_looks + 1 : 0;
        if (empty_looks == 2) return true;
        if (!may_wait(terminal)) return false;
        struct timespec pause = {0, STEP_MS * 1000000};
        (void)nanosleep(&pause, NULL);
    }
}

void close_terminal(TERMINAL_T *terminal) {
    // Results ignored: there is nothing left to do with either side.
    if (terminal->slave >= 0) (void)close(terminal->slave);
    if (terminal->master >= 0) (void)close(terminal->master);
    terminal->slave = terminal->master = -1;
}
