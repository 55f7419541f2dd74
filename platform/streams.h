// Standard input and output of the programs that read a capture and write
// what they make of it (quellbeam-decode, quellbeam-senders), as each system
// needs them. Defined by posix/streams.cpp and windows/streams.cpp.
#pragma once

#include <stddef.h>

// prepare_streams - standard input read as the bytes that it holds, where a
//                   text mode would end it at the first Ctrl-Z of noise; and
//                   a reader that goes away a failed write (EPIPE), which the
//                   program ends on normally, rather than a signal that kills it
// input_wait      - waits at most timeout_ms for standard input to have bytes
//                   or its end: 1 then, 0 after the time-out, -1 on failure or
//                   when a signal came (errno EINTR); no CPU while it waits;
//                   a negative timeout_ms waits for good
// input_read      - reads what standard input has, at most size bytes: their
//                   number, 0 at its end, -1 on failure (errno set)
void prepare_streams(void);
int input_wait(int timeout_ms);
int input_read(char *buffer, size_t size);
