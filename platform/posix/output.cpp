// Standard output and the files that the monitor appends to, on Linux and
// other POSIX systems.
#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

// After a stop signal the output has STOP_DRAIN_MS to leave: a reader that
// has stopped reading must not keep the monitor from ending.
enum { STOP_DRAIN_MS = 2000 };

// Waits until standard output takes more, within deadline (0: no limit);
// errno EAGAIN when the deadline passed.
static bool wait_for_room(int64_t deadline) {
    struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    for (;;) {
        int64_t left = deadline ? deadline - monotonic_ms() : -1;
        int ready = deadline && left <= 0 ? 0 : poll(&out, 1, (int)left);
        if (ready > 0) return true;
        if (ready == 0) errno = EAGAIN;
        if (ready == 0 || errno != EINTR) return false;
        // A stop signal: back to the caller, which sets the deadline.
        if (stop_signal() && !deadline) return true;
    }
}

// Standard output may be a pipe that someone set non-blocking: wait for room
// rather than drop a line. Once a stop signal has come, the writes are cut
// to what a pipe with room takes at once, and end at the drain deadline.
int console_write(const char *data, size_t size) {
    int64_t deadline = 0;
    while (size > 0) {
        size_t chunk = size;
        if (stop_signal()) {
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

bool console_open(void) {
    return fcntl(STDOUT_FILENO, F_GETFD) >= 0 || errno != EBADF;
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
