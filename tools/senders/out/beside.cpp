/*
 * Builds a name in path's own folder and tries to create it, going on to the next number only
 * while the name is taken.
 */
#include "tools/senders/out/beside.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/files.h"

enum { NAME_TRIES = 100 };

int create_beside(const char *path, char *new_path, size_t size) {
    // For "/tmp/a.html" folder ends at 5, giving "/tmp/.a.html.PID.tmp"; without a separator it
    // ends at 0.
    size_t folder = strlen(path);
    while (folder > 0 && !strchr("/\\:", path[folder - 1]))
        folder--;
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
