// Standard input and output of the capture readers on Windows.
//
// A pipe on Windows cannot be waited on with a time-out, so standard input
// is read by a thread of its own, one chunk at a time, and input_wait waits
// for the chunk with one. Who owns what: the reading thread fills chunk only
// while room is set, and sets ready once it has; the caller's thread takes
// from chunk only after ready, and sets room once it has taken it all.
//
// Network sockets are waited for together with that chunk: each gets an
// event that Winsock sets on its news (WSAEventSelect), and one wait takes
// them all with ready. Past the first few, the sockets share one event (an
// HTTP server's connections can be hundreds, and one wait takes at most 64
// handles): the look without waiting after it finds which.
#include "platform/streams.h"

// Every socket in one select of sockets_ready_now; the default is 64.
#define FD_SETSIZE 1024

// Winsock 2 before windows.h, which would bring the first Winsock along.
#include <winsock2.h>

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

enum {
    CHUNK_SIZE = 65536,
    // ready and an event for each of the first EVENTS - 1 sockets, and one
    // for all the rest, in one wait, which takes at most
    // MAXIMUM_WAIT_OBJECTS (64); and one select, which takes FD_SETSIZE.
    EVENTS = 8,
    MOST_SOCKETS = 520,
};

static HANDLE reader;
static HANDLE ready; // chunk holds what the thread read
static HANDLE room;  // chunk is free for the next read
static char chunk[CHUNK_SIZE];
static DWORD chunk_length;
static bool chunk_failed;
static bool holding; // the caller has the chunk
static DWORD taken;

// The input as it is: in text mode the first Ctrl-Z byte of noise would end
// it. Windows has no SIGPIPE: a closed pipe fails the write.
void prepare_streams(void) {
    (void)_setmode(_fileno(stdin), _O_BINARY);
}

// A read of 0 bytes, or a writer that went away (ERROR_BROKEN_PIPE), is the
// end; the thread ends with it.
static DWORD WINAPI read_input(void *) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    for (;;) {
        (void)WaitForSingleObject(room, INFINITE);
        DWORD got = 0;
        BOOL done = ReadFile(input, chunk, sizeof chunk, &got, NULL);
        chunk_failed = !done && GetLastError() != ERROR_BROKEN_PIPE;
        chunk_length = done ? got : 0;
        (void)SetEvent(ready);
        if (chunk_length == 0) return 0;
    }
}

static bool start_reader(void) {
    if (reader) return true;
    ready = CreateEventA(NULL, FALSE, FALSE, NULL);
    room = CreateEventA(NULL, FALSE, TRUE, NULL);
    if (ready && room) reader = CreateThread(NULL, 0, read_input, NULL, 0, NULL);
    return reader != NULL;
}

int input_wait(int timeout_ms) {
    if (holding) return 1;
    if (!start_reader()) {
        errno = EIO;
        return -1;
    }
    DWORD waited = WaitForSingleObject(ready, timeout_ms < 0 ? INFINITE : (DWORD)timeout_ms);
    if (waited == WAIT_TIMEOUT) return 0;
    if (waited != WAIT_OBJECT_0) {
        errno = EIO;
        return -1;
    }
    holding = true;
    taken = 0;
    return 1;
}

static WSAEVENT socket_events[EVENTS];

// The caller numbers a socket as an int (libmosquitto's mosquitto_socket
// casts the SOCKET so); the cast back widens -1 to INVALID_SOCKET.
static SOCKET system_socket(const WAIT_SOCKET_T *waited) {
    return (SOCKET)(intptr_t)waited->socket;
}

// Ties each socket to an event of its own, which Winsock sets on its next
// news: bytes, the end, a connection made or failed and, where write is set,
// room to write. What was told before is cleared, and the event reset, by
// WSAEnumNetworkEvents: tying it again does neither (under Wine the event
// stays set, and the wait would spin). False when a socket cannot be waited
// for.
static bool arm_sockets(const WAIT_SOCKET_T *sockets, int count) {
    for (int i = 0; i < count; i++) {
        int event = i < EVENTS ? i : EVENTS - 1;
        if (!socket_events[event]) socket_events[event] = WSACreateEvent();
        if (socket_events[event] == WSA_INVALID_EVENT) {
            socket_events[event] = NULL;
            return false;
        }
        SOCKET socket = system_socket(&sockets[i]);
        long news = FD_READ | FD_CLOSE | FD_CONNECT | FD_ACCEPT | (sockets[i].write ? FD_WRITE : 0);
        WSANETWORKEVENTS told;
        if (WSAEventSelect(socket, socket_events[event], news) != 0 ||
            WSAEnumNetworkEvents(socket, socket_events[event], &told) != 0)
            return false;
    }
    return true;
}

// Winsock tells room to write only once it comes after a full buffer (the
// event is edge-triggered), and a state that was there before the events
// were armed may not be told at all: so a look, without waiting, at what
// the sockets have now. True when one has something.
static bool sockets_ready_now(const WAIT_SOCKET_T *sockets, int count) {
    fd_set readable, writable, failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    for (int i = 0; i < count; i++) {
        SOCKET socket = system_socket(&sockets[i]);
        FD_SET(socket, &readable);
        FD_SET(socket, &failed); // a connection that could not be made
        if (sockets[i].write) FD_SET(socket, &writable);
    }
    timeval now = {0, 0};
    return select(0, &readable, &writable, &failed, &now) != 0;
}

// ready first: when it and a socket are both set, the wait takes ready.
// A socket's news leaves ready as it was, so standard input is looked at
// once more, without waiting.
int wait_input_and_sockets(int timeout_ms, bool input, const WAIT_SOCKET_T *sockets, int count) {
    if (count > MOST_SOCKETS) count = MOST_SOCKETS;
    if (input && holding) return 1;
    if (input && !start_reader()) {
        errno = EIO;
        return -1;
    }
    // A socket that cannot be waited for is left to the caller at once,
    // which finds what is wrong with it; one that has something now is not
    // waited for.
    if (count > 0 && !arm_sockets(sockets, count)) return input ? input_wait(0) : 0;
    if (count > 0 && sockets_ready_now(sockets, count)) timeout_ms = 0;
    HANDLE waited[1 + EVENTS];
    DWORD used = 0;
    if (input) waited[used++] = ready;
    for (int i = 0; i < count && i < EVENTS; i++)
        waited[used++] = socket_events[i];
    DWORD timeout = timeout_ms < 0 ? INFINITE : (DWORD)timeout_ms;
    if (used == 0) {
        Sleep(timeout);
        return 0;
    }
    DWORD woke = WaitForMultipleObjects(used, waited, FALSE, timeout);
    if (woke == WAIT_FAILED) {
        errno = EIO;
        return -1;
    }
    if (input && woke == WAIT_OBJECT_0) {
        holding = true;
        taken = 0;
        return 1;
    }
    return input ? input_wait(0) : 0;
}

// The end stays the end: the chunk that told it is never given back.
int input_read(char *buffer, size_t size) {
    if (!holding && input_wait(-1) < 0) return -1;
    if (chunk_failed) {
        errno = EIO;
        return -1;
    }
    size_t part = chunk_length - taken;
    if (part > size) part = size;
    memcpy(buffer, chunk + taken, part);
    taken += (DWORD)part;
    if (chunk_length > 0 && taken == chunk_length) {
        holding = false;
        (void)SetEvent(room);
    }
    return (int)part;
}

// Binary for the same reason as standard input, and not inherited by anything
// started later.
int stream_open(const char *path) {
    return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

long stream_read(int fd, char *buffer, size_t size) {
    return _read(fd, buffer, (unsigned int)(size < (size_t)CHUNK_SIZE ? size : (size_t)CHUNK_SIZE));
}

// A pipe tells how many bytes it holds; one that fails to tell, a console or
// anything else might wait.
bool stream_ready(int fd) {
    HANDLE input = (HANDLE)_get_osfhandle(fd);
    DWORD type = GetFileType(input);
    if (type == FILE_TYPE_DISK) return true;
    DWORD waiting = 0;
    return type == FILE_TYPE_PIPE && PeekNamedPipe(input, NULL, 0, NULL, &waiting, NULL) &&
           waiting > 0;
}

void stream_close(int fd) {
    (void)_close(fd);
}
