// The new file that replaces a file of quellbeam-senders' as a whole (the
// report, the state): made beside it, in the same folder, so that the move
// over the old one is one step of the file system.
#pragma once

#include <stddef.h>

// create_beside - makes the new file .NAME.PID.tmp beside path, NAME being
//                 path's last part and PID the process's number; should a
//                 file of that name be left from a run killed long ago,
//                 .NAME.PID-2.tmp and so on. Its path into new_path, of
//                 size bytes; a descriptor of file_create, or -1 (errno)
int create_beside(const char *path, char *new_path, size_t size);
