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

// The end of a pipe shows as POLLHUP without POLLIN: both mean that a read
// will not wait.
int input_wait(int timeout_ms) {
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&in, 1, timeout_ms);
    if (ready < 0) return -1;
    return ready > 0 ? 1 : 0;
}

// The MQTT links and the HTTP server's listening socket and connections.
enum { MOST_SOCKETS = 520 };

int wait_input_and_sockets(int timeout_ms, bool input, const WAIT_SOCKET_T *sockets, int count) {
    struct pollfd waited[1 + MOST_SOCKETS];
    int used = 0;
    if (input) waited[used++] = {STDIN_FILENO, POLLIN, 0};
    for (int i = 0; i < count && i < MOST_SOCKETS; i++)
        waited[used++] = {sockets[i].socket, (short)(POLLIN | (sockets[i].write ? POLLOUT : 0)), 0};
    int ready = poll(waited, (nfds_t)used, timeout_ms);
    if (ready < 0) return -1;
    return input && waited[0].revents ? 1 : 0;
}

int input_read(char *buffer, size_t size) {
    ssize_t got = read(STDIN_FILENO, buffer, size);
    return got < 0 ? -1 : (int)got;
}

int stream_open(const char *path) {
    return open(path, O_RDONLY | O_CLOEXEC);
}

long stream_read(int fd, char *buffer, size_t size) {
    return (long)read(fd, buffer, size);
}

// A time-out of 0 only looks. A hang-up (POLLHUP) is the end at hand.
bool stream_ready(int fd) {
    struct pollfd input = {fd, POLLIN, 0};
    return poll(&input, 1, 0) > 0;
}

void stream_close(int fd) {
    (void)close(fd);
}
