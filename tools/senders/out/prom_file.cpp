/*
 * Renders the snapshot's metrics into one static buffer and replaces the -prom file with it, from
 * a tick when the last attempt is old enough and from the finish regardless. start must run first:
 * it takes the path and the node label.
 */
#include "tools/senders/out/prom_file.h"

#include <stdio.h>

#include "tools/capture/say.h"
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

static bool write_prom(const SNAPSHOT_T *snapshot) {
    // Set before the write, so a failed attempt counts too and is repeated after PROM_SECONDS, not
    // at the next tick.
    written_at = snapshot->now;
    char why[WHY_SIZE];
    size_t length = metrics_text(snapshot, text, sizeof text);
    bool written = write_text(text, length, why, sizeof why);
    if (written)
        told_unwritten = false;
    else
        (void)say_once(&told_unwritten, "quellbeam-senders: -prom: %s: the metrics are not written",
                       why);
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
    // After a write at 100 the ticks up to 109 pass and 110 writes. INT64_MIN is tested first
    // because subtracting it from such a time would overflow.
    if (written_at == INT64_MIN || snapshot->now - written_at >= PROM_SECONDS)
        (void)write_prom(snapshot); // said once when it fails; the reading goes on
}

static bool finish(const SNAPSHOT_T *snapshot) {
    return write_prom(snapshot);
}

const OUTPUT_T prom_output = {
    wanted, start, OUTPUT_REFUSED, NULL, NULL, tick, finish, NULL, NULL, NULL,
};
