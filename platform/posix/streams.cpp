// Standard input and output of the capture readers, and their files, on
// Linux and other POSIX systems.
#include "platform/streams.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

// Input needs nothing: POSIX has no text mode.
void prepare_streams(void) {
    (void)signal(SIGPIPE, SIG_IGN);
}

int stream_open(const char *path) {
    return open(path, O_RDONLY | O_CLOEXEC);
}

long stream_read(int fd, char *buffer, size_t size) {
    for (;;) {
        ssize_t got = read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) return (long)got;
    }
}

// A time-out of 0 only looks. A hang-up (POLLHUP) is the end at hand.
bool stream_ready(int fd) {
    struct pollfd input = {fd, POLLIN, 0};
    return poll(&input, 1, 0) > 0;
}

void stream_close(int fd) {
    (void)close(fd);
}
