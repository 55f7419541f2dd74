// Files replaced as a whole, on Windows: descriptors of the C runtime, and
// the Win32 calls for what it lacks (reparse points, the move in place).
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "platform/windows/win32.h"

// What a handle on path shows: a device (NUL, CON, a COM port) or a pipe
// has attributes of a file, but not the type of a disk file.
static int kind_of_handle(const char *path, bool follow_link) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                OPEN_EXISTING, flags, NULL);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return NO_FILE;
        return win32_failure(error);
    }
    DWORD type = GetFileType(handle);
    BY_HANDLE_FILE_INFORMATION information;
    bool folder = GetFileInformationByHandle(handle, &information) &&
                  (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    (void)CloseHandle(handle); // only looked at
    return type == FILE_TYPE_DISK && !folder ? REGULAR_FILE : OTHER_FILE;
}

int file_kind(const char *path, bool follow_link) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return NO_FILE;
        // A device name has no attributes on some versions: the handle tells.
        return kind_of_handle(path, follow_link);
    }
    if (!follow_link && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return LINK_FILE;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return OTHER_FILE;
    return kind_of_handle(path, follow_link);
}

// A reparse point is refused, as O_NOFOLLOW does on POSIX.
int file_open(const char *path) {
    int kind = file_kind(path, false);
    if (kind < 0) return -1;
    if (kind != REGULAR_FILE) {
        errno = kind == NO_FILE ? ENOENT : EINVAL;
        return -1;
    }
    return _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

long file_read(int fd, char *buffer, size_t size) {
    return _read(fd, buffer, (unsigned int)(size < IO_CHUNK ? size : IO_CHUNK));
}

// _O_EXCL fails on any name there, a reparse point too.
int file_create(const char *path) {
    return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

int write_all(int fd, const char *data, size_t size, int stuck) {
    while (size > 0) {
        unsigned int chunk = (unsigned int)(size < IO_CHUNK ? size : IO_CHUNK);
        int done = _write(fd, data, chunk);
        if (done <= 0) {
            if (done == 0) errno = stuck;
            return -1;
        }
        data += done;
        size -= (size_t)done;
    }
    return 0;
}

// A write that takes nothing of a file has found its disk full.
int file_write(int fd, const char *data, size_t size) {
    return write_all(fd, data, size, ENOSPC);
}

// FlushFileBuffers on the descriptor's handle.
int file_sync(int fd) {
    return _commit(fd);
}

int file_close(int fd) {
    return _close(fd);
}

// Write-through: MoveFileEx returns once the move is on the disk.
int file_replace(const char *from, const char *path) {
    if (MoveFileExA(from, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
    return win32_failure(GetLastError());
}

int file_remove(const char *path) {
    return _unlink(path);
}

// Shared with no one, and deleted when the last handle goes, which the
// system closes when the process ends, however it ends. Not inherited.
int file_hold(const char *path) {
    HANDLE handle = CreateFileA(
        path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (handle != INVALID_HANDLE_VALUE) return 0; // held until the process ends
    DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return 1;
    return win32_failure(error);
}

int folder_names(const char *path, void (*each)(const char *name, void *data), void *data) {
    char pattern[MAX_PATH + 4];
    int length = snprintf(pattern, sizeof pattern, "%s\\*", path);
    if (length < 0 || (size_t)length >= sizeof pattern) {
        errno = ENAMETOOLONG;
        return -1;
    }
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return win32_failure(GetLastError());
    do {
        if (strcmp(found.cFileName, ".") && strcmp(found.cFileName, ".."))
            each(found.cFileName, data);
    } while (FindNextFileA(search, &found));
    (void)FindClose(search);
    return 0;
}

int file_stamp(const char *path, int64_t *stamp) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return win32_failure(GetLastError());
    uint64_t written =
        (uint64_t)data.ftLastWriteTime.dwHighDateTime << 32 | data.ftLastWriteTime.dwLowDateTime;
    uint64_t size = (uint64_t)data.nFileSizeHigh << 32 | data.nFileSizeLow;
    *stamp = (int64_t)(written + size);
    return 0;
}

long process_id(void) {
    return (long)_getpid();
}
