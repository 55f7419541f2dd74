// A file that quellbeam-senders replaces as a whole (the report of -html,
// the state of -state, the metrics of -prom): the new text goes into a new
// file beside the old one, in the same folder, through one buffer; then to
// the disk, and only then over the old one, in one step of the file
// system, so that a reader, or a crash at any moment, finds the old file or
// the new one, never half of either. A new file that fails, or is given
// up, is removed, and the old file stays as it was.
//
// The new file is .NAME.PID.tmp, NAME being the path's last part and PID
// the process's number; should a file of that name be left from a run
// killed long ago, .NAME.PID-2.tmp and so on. A run killed while it writes
// leaves its file behind, until whole_clear removes it.
//
// A failure is said in the caller's why as the call that failed, the path
// that the user gave and the system's text: open("PATH"): ... when the new
// file cannot be made, write("PATH"): ... when a write, the sync or the
// close of it failed, rename("PATH"): ... when it cannot take the path.
//
// A file read whole (the state, the senders file) comes into one buffer of
// the caller's, and one larger than it is refused rather than cut.
#pragma once

#include <stdarg.h>
#include <stddef.h>

enum {
    WHOLE_BUFFER_SIZE = 1 << 16,
    WHOLE_PATH_SIZE = 4096 + 64,
    WHOLE_LINE_SIZE = 1024, // what whole_vformat appends at the most, and 1
};

// One file being replaced. Zero, as a static one starts, is none.
struct WHOLE_FILE_T {
    const char *path;               // the file to replace
    char new_path[WHOLE_PATH_SIZE]; // the new file beside it, "" for none
    int fd;                         // the new file's, -1 once it is closed
    char buffer[WHOLE_BUFFER_SIZE]; // what is not written yet
    size_t length;                  // of it
    int error;                      // errno of the first failure, 0 for none
};

// whole_open    - makes the new file beside path, which must last until the
//                 new file is moved or discarded; false when it cannot, why
//                 in why, of size bytes
// whole_put     - appends size bytes of data
// whole_vformat - appends vprintf-style text, cut at WHOLE_LINE_SIZE - 1 bytes
// whole_fail    - makes the new file fail with error (an errno value), as a
//                 write would: for a text that its writer could not make
// whole_sync    - writes out the rest, to the disk, and closes the new file;
//                 false when any of it failed, why in why, the new file then
//                 removed
// whole_move    - moves the synced new file over path; false when it could
//                 not, why in why, the new file then removed
// whole_close   - whole_sync, then whole_move
// whole_discard - removes the new file, if there is one: the old one stays
// whole_hold    - holds .NAME.lock beside path for this process alone until
//                 it ends (file_hold): 0, 1 when another process holds it,
//                 -1 when it cannot be made (errno)
// whole_clear   - removes the new files beside path of processes that are
//                 gone, which runs killed while they wrote left; their count
bool whole_open(WHOLE_FILE_T *file, const char *path, char *why, size_t size);
void whole_put(WHOLE_FILE_T *file, const char *data, size_t size);
void whole_vformat(WHOLE_FILE_T *file, const char *format, va_list args);
void whole_fail(WHOLE_FILE_T *file, int error);
bool whole_sync(WHOLE_FILE_T *file, char *why, size_t size);
bool whole_move(WHOLE_FILE_T *file, char *why, size_t size);
bool whole_close(WHOLE_FILE_T *file, char *why, size_t size);
void whole_discard(WHOLE_FILE_T *file);
int whole_hold(const char *path);
int whole_clear(const char *path);
// whole_read    - the rest of the file of fd (platform/files.h) into
//                 buffer: its length, or -1 with errno, EFBIG for a file
//                 that fills buffer (of size bytes), larger than any that
//                 the caller reads
long whole_read(int fd, char *buffer, size_t size);
