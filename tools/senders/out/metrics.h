// The senders and the totals in the text format that Prometheus scrapes
// (version 0.0.4), for a -prom file that node-exporter's textfile collector
// reads and for an HTTP /metrics: one family a value, with its HELP and
// TYPE lines once, then one sample a sender, labelled with its RID (8 hex
// digits), the node that runs the program, and its name and place where the
// owner's senders file gives them (rules.h; an empty label is none to
// Prometheus, and so left out). A series is its labels: a sender renamed
// begins new series, and its history is found by its rid. A retired sender
// has no samples. No sample has a timestamp,
// and no age is given: Prometheus computes it, as
// time() - quellbeam_sender_last_seen_timestamp_seconds, and a timestamp
// would defeat its staleness handling (node-exporter refuses one).
//
// The text is written by hand, as lines, rather than by a library: the one
// that Debian has needs std::mutex, which the MinGW-w64 of the Windows build
// lacks, and allocates for every sample; promtool and a real Prometheus
// check the text in the tests.
#pragma once

#include <stddef.h>

#include "tools/senders/core/snapshot.h"
#include "tools/senders/options.h"

enum {
    // A sender's samples at their longest, with the longest node, name and
    // place escaped.
    METRICS_SENDER_SIZE = 32 * 256,
    // The HELP and TYPE lines and the totals.
    METRICS_HEAD_SIZE = 16384,
    // Room for the text of MAX_SENDERS senders, whatever their values.
    METRICS_SIZE = METRICS_HEAD_SIZE + MAX_SENDERS * METRICS_SENDER_SIZE,
};

// metrics_start - takes the node label of options (node_name: -node, or the
//                 host name) for metrics_text; before it, the node is ""
// metrics_text  - the text of every sender and the totals of snapshot at
//                 its now into buffer, of size bytes, with a terminating
//                 zero; its length, or 0 when it did not fit (METRICS_SIZE
//                 always fits), buffer then holding no text
// metrics_write - metrics_text with node as the node label, escaped as the
//                 format says
// Both work in buffers of this file's own: one call at a time, from the
// thread that reads the input, which changes the fleet.
void metrics_start(const SENDERS_OPTIONS_T *options);
size_t metrics_text(const SNAPSHOT_T *snapshot, char *buffer, size_t size);
size_t metrics_write(const SNAPSHOT_T *snapshot, const char *node, char *buffer, size_t size);
