// Whether a process is still running, for the files that a process names
// after itself (quellbeam-senders' new files beside the ones they replace):
// those of a process gone can only be left from a run killed. Defined by
// posix/alive.cpp and windows/alive.cpp.
#pragma once

// process_alive - 1 while the process of number pid runs (or cannot be
//                 told from one that does, as another user's), 0 when none
//                 of that number runs, -1 when the system cannot tell (errno)
int process_alive(long pid);
