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

static bool write_prom(const SNAPSHOT_T *snapshot) {
    written_at = snapshot->now;
    char why[NEW_PATH_SIZE + 128];
    size_t length = metrics_text(snapshot, text, sizeof text);
    bool written = write_text(text, length, why, sizeof why);
    if (written) {
        told_unwritten = false;
    } else if (!told_unwritten) {
        (void)fprintf(stderr, "quellbeam-senders: -prom: %s: the metrics are not written\n", why);
        told_unwritten = true;
    }
    return written;
}

static bool wanted(const SENDERS_OPTIONS_T *options) {
    return options->prom != NULL;
}

static bool start(const SENDERS_OPTIONS_T *options, FLEET_T *) {
    path = options->prom;
    written_at = INT64_MIN;
    told_unwritten = false;
    metrics_start(options);
    return true;
}

static void tick(const SNAPSHOT_T *snapshot) {
    if (written_at == INT64_MIN || snapshot->now - written_at >= PROM_SECONDS)
        (void)write_prom(snapshot); // said once when it fails; the reading goes on
}

static bool finish(const SNAPSHOT_T *snapshot) {
    return write_prom(snapshot);
}

const OUTPUT_T prom_output = {
    wanted, start, OUTPUT_REFUSED, NULL, NULL, tick, finish, NULL, NULL, NULL,
};
