// Files that a program replaces as a whole (quellbeam-senders' report): a
// new file made beside the old one, written, flushed to the disk and moved
// over it, so that the old one stays until the new one is complete. Defined
// by posix/files.cpp and windows/files.cpp.
//
// Every call is thin: it makes the system call and returns -1 with errno set
// on failure, so that the portable caller writes the message.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum FILE_KIND {
    NO_FILE,      // nothing there, or a link that leads nowhere when followed
    REGULAR_FILE, // a file of bytes
    LINK_FILE,    // a symbolic link (Windows: any reparse point), not followed
    OTHER_FILE,   // a directory, a FIFO, a device, a socket
};

// file_kind     - what is at path, through a symbolic link when follow_link
//                 is set; -1 when the system cannot tell (errno)
// file_open     - opens the regular file at path for reading, without
//                 following a symbolic link and without waiting for a
//                 writer, should a FIFO have taken its place; a descriptor
// file_read     - reads up to size bytes: their count, 0 at the end, or -1
// file_create   - makes a new file at path for writing, as none was there
//                 (EEXIST when anything is, a link that leads nowhere too),
//                 with the mode that a new file gets; a descriptor
// file_write    - writes all size bytes; 0, or -1
// file_sync     - waits until what was written is on the disk
// file_close    - closes a descriptor of file_open or file_create; -1 when
//                 what was written could not be stored
// file_replace  - moves the file at from to path in one step, in place of
//                 what is there, and waits until the move is on the disk as
//                 far as the system lets it be waited for
// file_remove   - removes the file at path
// file_hold     - opens the file at path, made empty when missing, and
//                 holds it for this process alone until the process ends:
//                 0, 1 when another process holds it; never followed
//                 through a symbolic link
// folder_names  - calls each with every name in the folder at path, but
//                 "." and "..", and data; -1 when it cannot be read
// file_stamp    - of the file at path, when it was last written and its
//                 size, in one number that a change of either changes
//                 (nanoseconds on POSIX, 100 ns on Windows); -1 (errno)
// process_id    - the number of this process, for names that no other
//                 process makes at the same time
int file_kind(const char *path, bool follow_link);
int file_open(const char *path);
long file_read(int fd, char *buffer, size_t size);
int file_create(const char *path);
int file_write(int fd, const char *data, size_t size);
int file_sync(int fd);
int file_close(int fd);
int file_replace(const char *from, const char *path);
int file_remove(const char *path);
int file_hold(const char *path);
int folder_names(const char *path, void (*each)(const char *name, void *data), void *data);
int file_stamp(const char *path, int64_t *stamp);
long process_id(void);
