#include "tools/senders/out/whole_file.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/alive.h"
#include "platform/files.h"

enum { NAME_TRIES = 100 };

// The length of path's folder, its last separator included.
static size_t folder_length(const char *path) {
    size_t folder = strlen(path);
    while (folder > 0 && !strchr("/\\:", path[folder - 1]))
        folder--;
    return folder;
}

// The new file's name into new_path, of size bytes; a descriptor of
// file_create, or -1 (errno).
static int create_beside(const char *path, char *new_path, size_t size) {
    size_t folder = folder_length(path);
    for (int tries = 1; tries <= NAME_TRIES; tries++) {
        char again[16] = "";
        if (tries > 1) (void)snprintf(again, sizeof again, "-%d", tries);
        int length = snprintf(new_path, size, "%.*s.%s.%ld%s.tmp", (int)folder, path, path + folder,
                              process_id(), again);
        if (length < 0 || (size_t)length >= size) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = file_create(new_path);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Named by the path that the user gave, not by the new file's.
static bool failed(const char *call, const WHOLE_FILE_T *file, int error, char *why, size_t size) {
    (void)snprintf(why, size, "%s(\"%s\"): %s", call, file->path, strerror(error));
    return false;
}

bool whole_open(WHOLE_FILE_T *file, const char *path, char *why, size_t size) {
    file->path = path;
    file->length = 0;
    file->error = 0;
    file->fd = create_beside(path, file->new_path, sizeof file->new_path);
    if (file->fd >= 0) return true;
    int error = errno;
    file->new_path[0] = '\0';
    return failed("open", file, error, why, size);
}

void whole_fail(WHOLE_FILE_T *file, int error) {
    if (!file->error) file->error = error ? error : EIO;
}

// After the first failure nothing more is written: the file is lost.
static void write_out(WHOLE_FILE_T *file) {
    if (file->length && !file->error && file_write(file->fd, file->buffer, file->length) != 0)
        whole_fail(file, errno);
    file->length = 0;
}

void whole_put(WHOLE_FILE_T *file, const char *data, size_t size) {
    while (size > 0) {
        if (file->length == sizeof file->buffer) write_out(file);
        size_t part = sizeof file->buffer - file->length;
        if (part > size) part = size;
        memcpy(file->buffer + file->length, data, part);
        file->length += part;
        data += part;
        size -= part;
    }
}

void whole_vformat(WHOLE_FILE_T *file, const char *format, va_list args) {
    char line[WHOLE_LINE_SIZE];
    int length = vsnprintf(line, sizeof line, format, args);
    if (length < 0) return;
    whole_put(file, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
}

// Synced before it is moved, every file alike: a move that reached the
// disk before the text did would leave an empty file in the old one's
// place after a crash, on file systems that order the two so.
bool whole_sync(WHOLE_FILE_T *file, char *why, size_t size) {
    write_out(file);
    if (!file->error && file_sync(file->fd) != 0) whole_fail(file, errno);
    if (file_close(file->fd) != 0) whole_fail(file, errno);
    file->fd = -1;
    if (!file->error) return true;
    whole_discard(file);
    return failed("write", file, file->error, why, size);
}

bool whole_move(WHOLE_FILE_T *file, char *why, size_t size) {
    if (file_replace(file->new_path, file->path) == 0) {
        file->new_path[0] = '\0';
        return true;
    }
    int error = errno;
    whole_discard(file);
    return failed("rename", file, error, why, size);
}

bool whole_close(WHOLE_FILE_T *file, char *why, size_t size) {
    return whole_sync(file, why, size) && whole_move(file, why, size);
}

void whole_discard(WHOLE_FILE_T *file) {
    if (!file->new_path[0]) return;
    if (file->fd >= 0) (void)file_close(file->fd); // what it holds is thrown away
    file->fd = -1;
    (void)file_remove(file->new_path); // a file that cannot be removed is only in the way
    file->new_path[0] = '\0';
}

int whole_hold(const char *path) {
    size_t folder = folder_length(path);
    char lock_path[WHOLE_PATH_SIZE];
    int length =
        snprintf(lock_path, sizeof lock_path, "%.*s.%s.lock", (int)folder, path, path + folder);
    if (length < 0 || (size_t)length >= sizeof lock_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return file_hold(lock_path);
}

struct LEFT_T {
    const char *path;
    size_t folder; // the length of path's folder
    int removed;
};

// Whether name is .NAME.PID.tmp or .NAME.PID-N.tmp of path's last part;
// its PID in *pid.
static bool new_file_name(const LEFT_T *left, const char *name, long *pid) {
    const char *last = left->path + left->folder;
    size_t length = strlen(last);
    if (name[0] != '.' || strncmp(name + 1, last, length) || name[1 + length] != '.') return false;
    const char *at = name + 2 + length;
    if (*at < '0' || *at > '9') return false;
    char *end;
    *pid = strtol(at, &end, 10);
    if (*end == '-' && end[1] >= '0' && end[1] <= '9') (void)strtol(end + 1, &end, 10);
    return strcmp(end, ".tmp") == 0;
}

static void remove_left(const char *name, void *data) {
    LEFT_T *left = (LEFT_T *)data;
    long pid;
    if (!new_file_name(left, name, &pid) || pid == process_id() || process_alive(pid) != 0) return;
    char left_path[WHOLE_PATH_SIZE];
    int length =
        snprintf(left_path, sizeof left_path, "%.*s%s", (int)left->folder, left->path, name);
    if (length > 0 && (size_t)length < sizeof left_path && file_remove(left_path) == 0)
        left->removed++;
}

int whole_clear(const char *path) {
    LEFT_T left = {path, folder_length(path), 0};
    char folder[WHOLE_PATH_SIZE];
    int length = left.folder ? snprintf(folder, sizeof folder, "%.*s", (int)left.folder, path)
                             : snprintf(folder, sizeof folder, ".");
    if (length < 0 || (size_t)length >= sizeof folder) return 0;
    (void)folder_names(folder, remove_left,
                       &left); // a folder that cannot be read has none to remove
    return left.removed;
}

long whole_read(int fd, char *buffer, size_t size) {
    size_t length = 0;
    for (;;) {
        long got = file_read(fd, buffer + length, size - length);
        if (got < 0) return -1;
        if (got == 0) return (long)length;
        length += (size_t)got;
        if (length == size) {
            errno = EFBIG;
            return -1;
        }
    }
}
