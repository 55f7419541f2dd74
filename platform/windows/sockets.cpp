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

// The caller numbers a socket as an int, as the wait does.
int socket_shut(int socket) {
    if (shutdown((SOCKET)(intptr_t)socket, SD_BOTH) == 0) return 0;
    errno = EIO;
    return -1;
}
