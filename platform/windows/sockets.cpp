// The sets of select() on Windows: a count and a list of the sockets in it.
#include "platform/sockets.h"

#include <errno.h>

int socket_sets_list(const fd_set *readable, const fd_set *writable, int, WAIT_SOCKET_T *sockets,
                     int room) {
    int count = 0;
    for (u_int i = 0; i < readable->fd_count && count < room; i++) {
        SOCKET socket = readable->fd_array[i];
        sockets[count++] = {(int)socket, FD_ISSET(socket, writable) != 0};
    }
    for (u_int i = 0; i < writable->fd_count && count < room; i++)
        if (!FD_ISSET(writable->fd_array[i], readable))
            sockets[count++] = {(int)writable->fd_array[i], true};
    return count;
}

// Winsock's errors of a connection as the errno values that strerror knows.
static int errno_of(int error) {
    switch (error) {
    case WSAECONNREFUSED:
        return ECONNREFUSED;
    case WSAETIMEDOUT:
        return ETIMEDOUT;
    case WSAEHOSTUNREACH:
        return EHOSTUNREACH;
    case WSAENETUNREACH:
        return ENETUNREACH;
    default:
        return ECONNRESET;
    }
}

int socket_failure(int socket) {
    WSAPOLLFD look = {(SOCKET)socket, POLLRDNORM, 0};
    if (WSAPoll(&look, 1, 0) != 1) return 0;
    int error = 0, length = sizeof error;
    if (getsockopt((SOCKET)socket, SOL_SOCKET, SO_ERROR, (char *)&error, &length) != 0)
        return errno_of(WSAGetLastError());
    if (error) return errno_of(error);
    char byte;
    bool closed =
        (look.revents & (POLLERR | POLLHUP)) || recv((SOCKET)socket, &byte, 1, MSG_PEEK) == 0;
    if (!closed) return 0;
    struct sockaddr_storage peer;
    int size = sizeof peer;
    return getpeername((SOCKET)socket, (struct sockaddr *)&peer, &size) != 0 ? ECONNREFUSED
                                                                             : ECONNRESET;
}

// The caller numbers a socket as an int, as the wait does.
int socket_shut(int socket) {
    if (shutdown((SOCKET)(intptr_t)socket, SD_BOTH) == 0) return 0;
    errno = EIO;
    return -1;
}
