#include "tools/senders/out/prom_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/files.h"
#include "tools/senders/out/beside.h"
#include "tools/senders/out/metrics.h"

enum { NEW_PATH_SIZE = 4096 + 64 };

static const char *path; // of -prom, or NULL
static bool told_unwritten;
static int64_t written_at; // the tick of the latest write, INT64_MIN before the first
static char text[METRICS_SIZE];

// The new file is not synced to the disk: the text is a view of the moment,
// rewritten in seconds, and the move alone keeps a collector from reading
// half of it.
static bool write_text(const char *data, size_t length, char *why, size_t size) {
    char new_path[NEW_PATH_SIZE];
    int fd = create_beside(path, new_path, sizeof new_path);
    if (fd < 0) {
        (void)snprintf(why, size, "open(\"%s\"): %s", new_path, strerror(errno));
        return false;
    }
    bool written = file_write(fd, data, length) == 0;
    if (!written) (void)snprintf(why, size, "write(\"%s\"): %s", new_path, strerror(errno));
    if (file_close(fd) != 0 && written) {
        (void)snprintf(why, size, "close(\"%s\"): %s", new_path, strerror(errno));
        written = false;
    }
    if (written && file_replace(new_path, path) == 0) return true;
    if (written) (void)snprintf(why, size, "rename(\"%s\"): %s", path, strerror(errno));
    (void)file_remove(new_path); // half a text, or one that cannot take its place
    return false;
}

static bool write_prom(const VIEW_T *view) {
    written_at = view->now;
    char why[NEW_PATH_SIZE + 128];
    size_t length = metrics_text(view, text, sizeof text);
    bool written = write_text(text, length, why, sizeof why);
    if (written) {
        told_unwritten = false;
    } else if (!told_unwritten) {
        (void)fprintf(stderr, "quellbeam-senders: -prom: %s: the metrics are not written\n", why);
        told_unwritten = true;
    }
    return written;
}

void prom_start(const SENDERS_OPTIONS_T *options) {
    path = options->prom;
    written_at = INT64_MIN;
    told_unwritten = false;
}

void prom_tick(const VIEW_T *view) {
    if (path && (written_at == INT64_MIN || view->now - written_at >= PROM_SECONDS))
        (void)write_prom(view); // said once when it fails; the reading goes on
}

bool prom_finish(const VIEW_T *view) {
    return !path || write_prom(view);
}
