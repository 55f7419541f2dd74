// The receiver's end of a new pseudo-terminal: the master side, which the
// simulator writes, and a handle of its own on the slave side, through which
// it watches the reader (the monitor) and never reads.
//
// Nothing is lost at either end. The first bytes go out only once a reader
// has put the terminal into its settings, since the monitor drops what came
// before; bytes go out only as far as the terminal's read queue holds them,
// and the next ones only once the reader has taken them; and the terminal is
// closed only after the reader has taken every byte, since closing it
// discards what is unread. Once *stop is set, waiting for the reader ends at
// once and waiting for the reader to catch up ends within STOP_GRACE_MS.
#pragma once

#include <signal.h>
#include <stddef.h>
#include <stdint.h>

enum { TERMINAL_PATH_SIZE = 128, STOP_GRACE_MS = 1000 };

struct TERMINAL_T {
    int master;
    int slave;
    int wakeups;                   // an epoll set that the reader's reads wake
    char path[TERMINAL_PATH_SIZE]; // the slave side's device path
    const volatile sig_atomic_t *stop;
    int64_t give_up; // when waits end after a stop; 0 before it
};

// open_terminal   - a new pseudo-terminal; false with errno set
// link_terminal   - makes link a symbolic link to the terminal, replacing an
//                   older symbolic link there; false with errno set
// unlink_terminal - removes link if it still leads to the terminal
// wait_reader     - true once a reader has the terminal in raw mode at 115200
//                   baud and has had time to drop stale input; false on stop
// put_bytes       - writes all size bytes; false on failure or stop
// rest            - waits ms milliseconds; false on stop
// wait_drained    - true once the reader has taken every byte
// close_terminal  - closes both sides: a reader sees the hang-up
bool open_terminal(TERMINAL_T *terminal, const volatile sig_atomic_t *stop);
bool link_terminal(const TERMINAL_T *terminal, const char *link);
void unlink_terminal(const TERMINAL_T *terminal, const char *link);
bool wait_reader(TERMINAL_T *terminal);
bool put_bytes(TERMINAL_T *terminal, const char *data, size_t size);
bool rest(TERMINAL_T *terminal, int64_t ms);
bool wait_drained(TERMINAL_T *terminal);
void close_terminal(TERMINAL_T *terminal);
