// Standard input and output of the programs that read a capture and write
// what they make of it (quellbeam-decode), and the capture files they read,
// as each system needs them. Defined by windows.cpp and posix/streams.cpp.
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
// stream_open     - opens the file at path for reading its bytes; a
//                   descriptor, or -1
// stream_read     - reads what the descriptor has, up to size bytes, waiting
//                   for at least one; their count, 0 at the end, or -1
// stream_ready    - true when a read would not wait: the input has bytes or
//                   its end at hand (a file always has); false when it might
//                   wait, or when the system cannot tell
// stream_close    - closes a descriptor of stream_open
void prepare_streams(void);
int stream_open(const char *path);
long stream_read(int fd, char *buffer, size_t size);
bool stream_ready(int fd);
void stream_close(int fd);
