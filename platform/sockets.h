// Network sockets as a library hands them to the program: the sets of a
// select() of its own (libmicrohttpd's MHD_get_fdset2 fills them) read as
// the sockets of the program's one wait, a connection of the library's
// ended from outside it, and the system's declarations of an IPv4 address
// (sockaddr_in, htons, ntohl, inet_pton), which the portable caller uses as
// they are; and whether a library's socket has failed or been closed by its
// peer. Defined by posix/sockets.cpp and windows/sockets.cpp.
//
// On Windows an fd_set is a count and a list of FD_SETSIZE sockets, 64
// unless FD_SETSIZE is defined before the first Winsock header, fewer than
// the connections that -http takes: this header defines it as 1024, which
// the caller passes on to the library (its MinGW build has room for as
// many, scripts/microhttpd-mingw). So it comes before anything that may
// bring Winsock's headers along; a file that has them sooner does not
// compile.
#pragma once

#if defined(_WIN32)
#if !defined(FD_SETSIZE)
#define FD_SETSIZE 1024
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
static_assert(FD_SETSIZE == 1024, "platform/sockets.h before any header of Winsock");
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#endif

#include "platform/streams.h"

// socket_sets_list - the sockets of the sets readable and writable into
//                    sockets, at most room, each once, write set where
//                    writable holds it: their count. most is the highest
//                    socket in the sets: POSIX's are bits by number, looked
//                    at up to it; Windows' are lists, which need none
// socket_failure   - 0 while socket is connected or connecting; else the
//                    errno value of why it is not: the system's error of
//                    the connection (ECONNREFUSED, ...); where a library's
//                    call took that error already, ECONNREFUSED for a
//                    connection never made and ECONNRESET for one that the
//                    peer closed. Looks without waiting, and takes nothing
//                    that the socket has to read
int socket_sets_list(const fd_set *readable, const fd_set *writable, int most,
                     WAIT_SOCKET_T *sockets, int room);
int socket_failure(int socket);
// socket_shut      - both ways of the connected socket shut: the library that
//                    owns it sees its end at its next read and closes it
//                    itself. 0, or -1 with errno set
int socket_shut(int socket);
