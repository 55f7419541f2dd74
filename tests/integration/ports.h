// A port of the loopback's that the system hands out, found by binding port
// 0, for the tests and benchmarks that start a server on it, or want a port
// on which nothing listens.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

// loopback_port - a free port on 127.0.0.1; where bound is given, its socket
//                 stays bound to it, never listening, so that nothing else
//                 takes the port and a connection to it is refused; else the
//                 socket is closed
inline int loopback_port(int *bound) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, (struct sockaddr *)&address, sizeof address) != 0 ||
        getsockname(fd, (struct sockaddr *)&address, &size) != 0)
        abort();
    if (bound)
        *bound = fd;
    else
        close(fd);
    return ntohs(address.sin_port);
}
