// Standard input and output of the programs that read a capture and write
// what they make of it (quellbeam-decode, quellbeam-senders), and the capture
// files they read, as each system needs them. Defined by posix/streams.cpp
// and windows/streams.cpp.
//
// Every call is thin: it makes the system call and returns -1 with errno set
// on failure, so that the portable caller writes the message.
#pragma once

#include <stddef.h>

enum { STANDARD_INPUT = 0 };

// prepare_streams - standard input read as the bytes that it holds, where a
//                   text mode would end it at the first Ctrl-Z of noise; and
//                   a reader that goes away a failed write (EPIPE), which the
//                   program ends on normally, rather than a signal that kills it
// input_wait      - waits at most timeout_ms for standard input to have bytes
//                   or its end: 1 then, 0 after the time-out, -1 on failure or
//                   when a signal came (errno EINTR); no CPU while it waits;
//                   a negative timeout_ms waits for good
// wait_input_and_sockets - as input_wait, for standard input only when input
//                   is true, and also for each of count sockets to have
//                   bytes (or, where write is set, room to write): 1 when
//                   standard input is ready, 0 otherwise
// input_read      - reads what standard input has, at most size bytes: their
//                   number, 0 at its end, -1 on failure (errno set)
// stream_open     - opens the file at path for reading its bytes; a
//                   descriptor, or -1
// stream_read     - reads what the descriptor has, up to size bytes, waiting
//                   for at least one; their count, 0 at the end, or -1
//                   (errno EINTR when a signal broke the wait off)
// stream_ready    - true when a read would not wait: the input has bytes or
//                   its end at hand (a file always has); false when it might
//                   wait, or when the system cannot tell
// stream_close    - closes a descriptor of stream_open
void prepare_streams(void);
// A network socket to wait for, as its system numbers it.
struct WAIT_SOCKET_T {
    int socket;
    bool write;
};

int input_wait(int timeout_ms);
int wait_input_and_sockets(int timeout_ms, bool input, const WAIT_SOCKET_T *sockets, int count);
int input_read(char *buffer, size_t size);
int stream_open(const char *path);
long stream_read(int fd, char *buffer, size_t size);
bool stream_ready(int fd);
void stream_close(int fd);
