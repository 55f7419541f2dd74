// What the POSIX files of the platform layer share among themselves.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include "platform/platform.h"

// monotonic_ms - milliseconds of a clock that no change of the system's time
//                moves, for time-outs and deadlines
int64_t monotonic_ms(void);

// The commands that the programs run, and the process group of the one that
// runs (process.cpp): a stop signal goes on to that group, which gets its
// grace to end before what is left of it is killed.
//
// spawn_command - /bin/sh -c command in a process group of its own, with the
//                 standard streams (output and errors appended to the file
//                 at output, when given) and no other descriptor: its pid,
//                 or -1 with errno set
// watch_group   - the group of pid is the one that a stop signal goes on to,
//                 a Ctrl-C too with INTERRUPT_ENDS_ALL; a stop that has come
//                 already ends it at once
// end_group     - ends the group watched as a stop does: SIGTERM to it, and
//                 what is left of it after the grace killed
// group_status  - the status of the command pid once it has ended, as
//                 run_command gives it, the command left unreaped; without
//                 wait, GROUP_RUNS while it runs; -1 on failure
// let_go        - the group watched no more, after a stop or end_group
//                 what is left of it killed, and pid reaped
enum { GROUP_RUNS = -2 };
pid_t spawn_command(const char *command, const char *output);
void watch_group(pid_t group, COMMAND_INTERRUPT interrupt);
void end_group(void);
int group_status(pid_t pid, bool wait);
void let_go(pid_t pid);
