#include "tools/senders/out/prom_file.h"

#include <stdio.h>

#include "tools/senders/out/metrics.h"
#include "tools/senders/out/whole_file.h"

enum { WHY_SIZE = WHOLE_PATH_SIZE + 128 };

static const char *path; // of -prom, or NULL
static bool told_unwritten;
static int64_t written_at; // the tick of the latest write, INT64_MIN before the first
static char text[METRICS_SIZE];
static WHOLE_FILE_T prom;

static bool write_text(const char *data, size_t length, char *why, size_t size) {
    if (!whole_open(&prom, path, why, size)) return false;
    whole_put(&prom, data, length);
    return whole_close(&prom, why, size);
}

static bool write_prom(const VIEW_T *view) {
    written_at = view->now;
    char why[WHY_SIZE];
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
