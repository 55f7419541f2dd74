// The sets of select() on POSIX systems: a bit a socket, by its number.
#include "platform/sockets.h"

#include <sys/socket.h>

int socket_sets_list(const fd_set *readable, const fd_set *writable, int most,
                     WAIT_SOCKET_T *sockets, int room) {
    int count = 0;
    for (int socket = 0; socket <= most && count < room; socket++) {
        bool write = FD_ISSET(socket, writable);
        if (write || FD_ISSET(socket, readable)) sockets[count++] = {socket, write};
    }
    return count;
}

int socket_shut(int socket) {
    return shutdown(socket, SHUT_RDWR);
}
