// Files replaced as a whole, on Linux and other POSIX systems.
#include "platform/files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

int file_kind(const char *path, bool follow_link) {
    struct stat status;
    if ((follow_link ? stat(path, &status) : lstat(path, &status)) != 0)
        return errno == ENOENT ? NO_FILE : -1;
    if (S_ISREG(status.st_mode)) return REGULAR_FILE;
    return S_ISLNK(status.st_mode) ? LINK_FILE : OTHER_FILE;
}

// O_NONBLOCK makes the open of a FIFO return at once; a regular file reads
// the same with it.
int file_open(const char *path) {
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return fd;
    (void)close(fd);
    errno = EINVAL;
    return -1;
}

long file_read(int fd, char *buffer, size_t size) {
    for (;;) {
        ssize_t got = read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) return (long)got;
    }
}

// With O_EXCL, open follows no link at path: it fails on any name there.
int file_create(const char *path) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

int file_write(int fd, const char *data, size_t size) {
    while (size > 0) {
        ssize_t done = write(fd, data, size);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = EIO;
            return -1;
        }
        data += done;
        size -= (size_t)done;
    }
    return 0;
}

int file_sync(int fd) {
    return fsync(fd);
}

int file_close(int fd) {
    return close(fd);
}

// The folder of path, as open takes it.
static void folder_of(const char *path, char *folder, size_t size) {
    const char *slash = strrchr(path, '/');
    if (!slash)
        (void)snprintf(folder, size, ".");
    else if (slash == path)
        (void)snprintf(folder, size, "/");
    else
        (void)snprintf(folder, size, "%.*s", (int)(slash - path), path);
}

// The new name is on the disk once the folder is synced. Where that fails
// (a file system that cannot sync a folder) the move has still been made.
int file_replace(const char *from, const char *path) {
    if (rename(from, path) != 0) return -1;
    char folder[PATH_MAX];
    folder_of(path, folder, sizeof folder);
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)fsync(fd);
        (void)close(fd);
    }
    return 0;
}

int file_remove(const char *path) {
    return unlink(path);
}

// A lock of flock, which the system lets go of when the process ends, however
// it ends; the descriptor stays open until then, and no command run inherits it.
int file_hold(const char *path) {
    int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    int error = errno;
    (void)close(fd);
    errno = error;
    return error == EWOULDBLOCK ? 1 : -1;
}

int folder_names(const char *path, void (*each)(const char *name, void *data), void *data) {
    DIR *folder = opendir(path);
    if (!folder) return -1;
    for (struct dirent *entry; (entry = readdir(folder)) != NULL;)
        if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, "..")) each(entry->d_name, data);
    (void)closedir(folder);
    return 0;
}

// The time to the nanosecond, so that two writes within a second differ.
int file_stamp(const char *path, int64_t *stamp) {
    struct stat status;
    if (stat(path, &status) != 0) return -1;
    uint64_t written =
        (uint64_t)status.st_mtim.tv_sec * 1000000000u + (uint64_t)status.st_mtim.tv_nsec;
    *stamp = (int64_t)(written + (uint64_t)status.st_size);
    return 0;
}

long process_id(void) {
    return (long)getpid();
}
