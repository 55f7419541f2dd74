// The command that quellbeam-senders runs for an event, as a child that its
// loop watches instead of waiting for: started without waiting, asked after
// without blocking, and ended, with all that it started, when it takes too
// long or the program stops. One runs at a time. Defined by
// posix/children.cpp and windows/children.cpp; run_command (platform.h)
// stays the monitor's, which waits.
//
// The child has the program's standard streams, or its output and errors
// appended to a file, and no other descriptor or handle of the program's:
// a broker's socket or the page's listening one, held by what a command
// leaves running, would outlive the program.
#pragma once

// child_start - starts command through the system's command interpreter in
//               a group of its own, with output as run_command has it: 0, or
//               -1 with errno set when it cannot start, when a child runs
//               already (EBUSY) or when a stop signal has come (EINTR).
//               From then on a stop signal ends it as it ends run_command's
// child_ended - 1 once the child has ended, with *status as run_command
//               gives it, and the child is gone; 0 while it runs; -1 when
//               none runs. Never waits
// child_end   - ends the child and all that it started, as a stop does:
//               SIGTERM to its group, what is left 2 s later killed; on
//               Windows its job is ended, with status 1
// child_wait  - waits for the child's end: its status as child_ended gives
//               it, -1 when none runs
int child_start(const char *command, const char *output);
int child_ended(int *status);
void child_end(void);
int child_wait(void);
