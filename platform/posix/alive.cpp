// Whether a process runs, on Linux and other POSIX systems.
#include "platform/alive.h"

#include <errno.h>
#include <signal.h>
#include <sys/types.h>

// No signal is sent: kill with 0 only looks. A number of 0 or below names
// a group, never one process.
int process_alive(long pid) {
    if (pid <= 0 || pid != (long)(pid_t)pid) return 0;
    if (kill((pid_t)pid, 0) == 0) return 1;
    if (errno == EPERM) return 1; // another user's
    return errno == ESRCH ? 0 : -1;
}
