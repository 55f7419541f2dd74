// The senders' commands on POSIX systems: the process group of process.cpp,
// watched from the loop by waitid without waiting.
#include "platform/children.h"

#include <errno.h>

#include "platform/platform.h"
#include "platform/posix/posix.h"

static pid_t child; // 0 while none runs

int child_start(const char *command, const char *output) {
    if (child != 0) {
        errno = EBUSY;
        return -1;
    }
    if (stop_signal()) {
        errno = EINTR;
        return -1;
    }
    pid_t pid = spawn_command(command, output);
    if (pid < 0) return -1;
    child = pid;
    watch_group(pid, INTERRUPT_ENDS_ALL);
    return 0;
}

// Ended, the child is let go of: what is left of its group after an end is
// killed, as after a stop.
static int ended(bool wait, int *status) {
    if (child == 0) return -1;
    int result = group_status(child, wait);
    if (result == GROUP_RUNS) return 0;
    let_go(child);
    child = 0;
    *status = result;
    return 1;
}

int child_ended(int *status) {
    return ended(false, status);
}

void child_end(void) {
    if (child != 0) end_group();
}

int child_wait(void) {
    int status = -1;
    (void)ended(true, &status);
    return status;
}
