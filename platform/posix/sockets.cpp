// The sets of select() on POSIX systems: a bit a socket, by its number.
#include "platform/sockets.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>

int socket_sets_list(const fd_set *readable, const fd_set *writable, int most,
                     WAIT_SOCKET_T *sockets, int room) {
    int count = 0;
    // The scan includes most itself and ends once room entries are filled: readable {3, 5},
    // writable {5} and most 5 give {3, false}, {5, true}.
    for (int socket = 0; socket <= most && count < room; socket++) {
        bool write = FD_ISSET(socket, writable);
        if (write || FD_ISSET(socket, readable)) sockets[count++] = {socket, write};
    }
    return count;
}

int socket_failure(int socket) {
    struct pollfd look = {socket, POLLIN, 0};
    if (poll(&look, 1, 0) != 1) return 0;
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so a later call can find 0 here and must judge by the
    // checks below.
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    if (error) return error;
    char byte;
    // recv gives 0 at the peer's orderly end, but -1 when an open connection has nothing waiting.
    bool closed = (look.revents & (POLLERR | POLLHUP)) ||
                  recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    if (!closed) return 0;
    struct sockaddr_storage peer;
    socklen_t size = sizeof peer;
    // getpeername fails when the socket has no peer, which selects ECONNREFUSED.
    return getpeername(socket, (struct sockaddr *)&peer, &size) != 0 ? ECONNREFUSED : ECONNRESET;
}

int socket_shut(int socket) {
    return shutdown(socket, SHUT_RDWR);
}
