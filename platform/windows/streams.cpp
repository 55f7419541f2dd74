// Standard input and output of the capture readers on Windows.
//
// A pipe on Windows cannot be waited on with a time-out, so standard input
// is read by a thread of its own, one chunk at a time, and input_wait waits
// for the chunk with one. Who owns what: the reading thread fills chunk only
// while room is set, and sets ready once it has; the caller's thread takes
// from chunk only after ready, and sets room once it has taken it all.
#include "platform/streams.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

enum { CHUNK_SIZE = 65536 };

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

// Until the sockets have an event of their own: standard input, looked at
// again every 50 ms while a socket is waited for.
int wait_input_and_sockets(int timeout_ms, bool input, const WAIT_SOCKET_T *, int count) {
    if (!input) {
        Sleep(timeout_ms < 0 || timeout_ms > 50 ? 50 : (DWORD)timeout_ms);
        return 0;
    }
    if (count > 0 && (timeout_ms < 0 || timeout_ms > 50)) timeout_ms = 50;
    return input_wait(timeout_ms);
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
