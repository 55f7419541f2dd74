// The Prometheus text of the senders (metrics.h): the families of a
// sender's values and of the totals, in tables, and the lines they make.
#include "tools/senders/out/metrics.h"

#include <inttypes.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "tools/capture/mqtt_options.h"
#include "tools/senders/core/rules.h"
#include "tools/senders/core/values.h"

enum {
    // A node of NODE_SIZE - 1 characters, every one escaped.
    NODE_LABEL_SIZE = 2 * NODE_SIZE,
    // A name or a place of NAME_SIZE - 1 characters, every one escaped.
    NAME_LABEL_SIZE = 2 * NAME_SIZE,
    LABELS_SIZE = NODE_LABEL_SIZE + 2 * NAME_LABEL_SIZE + 64,
    SAMPLE_SIZE = 48,
};

// The text as it grows; full once a line did not fit.
struct METRICS_OUT_T {
    char *buffer;
    size_t size;
    size_t length;
    bool full;
};

static char node_label[NODE_LABEL_SIZE];
// Each sender's labels, made once for all its families.
static char labels[MAX_SENDERS][LABELS_SIZE];
// The senders that have series, by their place in labels.
static const SUMMARY_T *in_service_summaries[MAX_SENDERS];

static void put(METRICS_OUT_T *out, const char *format, ...) {
    if (out->full) return;
    va_list values;
    va_start(values, format);
    size_t room = out->size - out->length;
    int length = vsnprintf(out->buffer + out->length, room, format, values);
    va_end(values);
    if (length < 0 || (size_t)length >= room) {
        out->full = true;
        return;
    }
    out->length += (size_t)length;
}

// Backslash, double quote and line feed escaped, as label values need; a
// value too long for the label is cut before an escape, never within one.
static void escape_label(const char *value, char *label, size_t size) {
    size_t length = 0;
    for (; *value; value++) {
        const char *escape = *value == '\\' ? "\\\\" : *value == '"' ? "\\\"" : NULL;
        if (*value == '\n') escape = "\\n";
        size_t need = escape ? 2 : 1;
        if (length + need >= size) break;
        if (escape) {
            label[length++] = escape[0];
            label[length++] = escape[1];
        } else {
            label[length++] = *value;
        }
    }
    label[length] = '\0';
}

// A sample's value into cell; false when it is not known, and the sample
// then left out.
typedef bool (*SENDER_VALUE)(const SUMMARY_T *summary, char *cell, size_t size);

struct SENDER_FAMILY_T {
    const char *name;
    const char *type;
    const char *help;
    SENDER_VALUE value;
};

static bool whole(char *cell, size_t size, int64_t value) {
    (void)snprintf(cell, size, "%" PRId64, value);
    return true;
}

static bool packet_total(const SUMMARY_T *s, char *cell, size_t size) {
    return whole(cell, size, s->sender->packets);
}
static bool seen_at(const SUMMARY_T *s, char *cell, size_t size) {
    return whole(cell, size, s->sender->last_time);
}
// Exact: PWR is in mV.
static bool supply_volts(const SUMMARY_T *s, char *cell, size_t size) {
    unsigned pwr = s->sender->last_packet.PWR;
    (void)snprintf(cell, size, "%u.%03u", pwr / 1000, pwr % 1000);
    return true;
}
static bool signal_last(const SUMMARY_T *s, char *cell, size_t size) {
    return whole(cell, size, s->dbm_last);
}
static bool link_recent(const SUMMARY_T *s, char *cell, size_t size) {
    (void)snprintf(cell, size, "%.2f", s->dbm_recent);
    return true;
}
static bool heard(const SUMMARY_T *s, char *cell, size_t size) {
    return whole(cell, size, s->state != STATE_SILENT);
}
static bool is_low(const SUMMARY_T *s, char *cell, size_t size) {
    return whole(cell, size, s->low);
}
static bool is_weak(const SUMMARY_T *s, char *cell, size_t size) {
    return whole(cell, size, s->weak);
}
// As the JSON form has it: the digits of its interval_s.
static bool gap_median(const SUMMARY_T *s, char *cell, size_t size) {
    if (!s->has_gaps) return false;
    (void)snprintf(cell, size, "%.1f", s->interval);
    return true;
}
static bool longest_silence(const SUMMARY_T *s, char *cell, size_t size) {
    return (s->has_gaps || s->age > 0) && whole(cell, size, s->silence_max);
}

static const SENDER_FAMILY_T SENDER_FAMILIES[] = {
    {"quellbeam_sender_packets_total", "counter", "Packets heard of the sender, duplicates not.",
     packet_total},
    {"quellbeam_sender_last_seen_timestamp_seconds", "gauge",
     "Time of the sender's latest packet, in seconds since 1970.", seen_at},
    {"quellbeam_sender_supply_volts", "gauge", "Supply voltage (PWR) of the latest packet.",
     supply_volts},
    {"quellbeam_sender_signal_dbm", "gauge", "Link of the latest packet.", signal_last},
    {"quellbeam_sender_signal_recent_dbm", "gauge",
     "Mean link of the latest 16 packets, that weak is judged by.", link_recent},
    {"quellbeam_sender_up", "gauge", "1 while the sender is heard, 0 once it is silent.", heard},
    {"quellbeam_sender_low", "gauge", "1 when the supply is low.", is_low},
    {"quellbeam_sender_weak", "gauge", "1 when the link is weak.", is_weak},
    {"quellbeam_sender_interval_seconds", "gauge",
     "Median of the latest gaps between transmissions.", gap_median},
    {"quellbeam_sender_silence_max_seconds", "gauge",
     "Longest gap, or the silence since the latest packet when longer.", longest_silence},
};

// The totals, by their names in values.h, as the JSON form has them.
struct TOTAL_FAMILY_T {
    const char *name;
    const char *type;
    const char *help;
    const char *total;
};

static const TOTAL_FAMILY_T TOTAL_FAMILIES[] = {
    {"quellbeam_lines_total", "counter", "Lines read.", "lines"},
    {"quellbeam_packets_total", "counter", "Valid packets read, duplicates included.", "packets"},
    {"quellbeam_duplicates_total", "counter", "Packets that their sender had sent before.",
     "duplicates"},
    {"quellbeam_checksum_errors_total", "counter", "Packets with a wrong checksum.",
     "checksum_errors"},
    {"quellbeam_length_errors_total", "counter", "Packets of a wrong length.", "length_errors"},
    {"quellbeam_refused_records_total", "counter",
     "Lines that begin as JSON objects but are no records.", "refused_records"},
    {"quellbeam_senders", "gauge", "Senders known.", "senders"},
};

static int64_t total_of(const FLEET_T *fleet, const char *name) {
    for (const TOTAL_VALUE_T &total : TOTAL_VALUES)
        if (strcmp(total.name, name) == 0) return total.value(fleet);
    return 0; // every family's total is among them: the tests see each
}

static void put_family(METRICS_OUT_T *out, const char *name, const char *type, const char *help) {
    put(out, "# HELP %s %s\n# TYPE %s %s\n", name, help, name, type);
}

static void put_senders(METRICS_OUT_T *out, const SUMMARY_T *const *summaries, int count) {
    char cell[SAMPLE_SIZE];
    for (const SENDER_FAMILY_T &family : SENDER_FAMILIES) {
        put_family(out, family.name, family.type, family.help);
        for (int i = 0; i < count; i++)
            if (family.value(summaries[i], cell, sizeof cell))
                put(out, "%s{%s} %s\n", family.name, labels[i], cell);
    }
}

// Every state a sample, 1 for the sender's, so that a query can pick one.
static void put_states(METRICS_OUT_T *out, const SUMMARY_T *const *summaries, int count) {
    put_family(out, "quellbeam_sender_state", "gauge",
               "1 for the state the sender is in (ok, silent, low, weak), 0 for the others.");
    for (int i = 0; i < count; i++)
        for (int state = 0; state < STATE_COUNT; state++)
            put(out, "quellbeam_sender_state{%s,state=\"%s\"} %d\n", labels[i],
                state_name((SENDER_STATE)state), summaries[i]->state == state);
}

static void put_totals(METRICS_OUT_T *out, const FLEET_T *fleet, const char *node) {
    for (const TOTAL_FAMILY_T &family : TOTAL_FAMILIES) {
        put_family(out, family.name, family.type, family.help);
        put(out, "%s{node=\"%s\"} %" PRId64 "\n", family.name, node, total_of(fleet, family.total));
    }
}

// The senders in service, in the order of their RIDs, into
// in_service_summaries; their count. A retired sender has no series: it
// says no event elsewhere either, and its series ending (stale in
// Prometheus) keeps it out of every rule and sum without a word in them.
static int in_service(const SNAPSHOT_T *snapshot) {
    int count = 0;
    for (int i = 0; i < snapshot->count; i++)
        if (!snapshot->by_rid[i].retired) in_service_summaries[count++] = &snapshot->by_rid[i];
    return count;
}

// A sender's labels: its RID and the node, and its name and place where the
// owner's rule gives them. An empty label is the same to Prometheus as none,
// so a sender without them has none.
static void sender_labels(const SUMMARY_T *summary, const char *node, char *label, size_t size) {
    char name[NAME_LABEL_SIZE] = "", place[NAME_LABEL_SIZE] = "";
    const SENDER_RULE_T *rule = summary->rule;
    if (rule) {
        escape_label(rule->name, name, sizeof name);
        escape_label(rule->place, place, sizeof place);
    }
    (void)snprintf(label, size, "rid=\"%08" PRIX32 "\",node=\"%s\"%s%s%s%s%s%s",
                   summary->sender->rid, node, *name ? ",name=\"" : "", name, *name ? "\"" : "",
                   *place ? ",place=\"" : "", place, *place ? "\"" : "");
}

size_t metrics_write(const SNAPSHOT_T *snapshot, const char *node, char *buffer, size_t size) {
    if (size == 0) return 0;
    char escaped[NODE_LABEL_SIZE];
    escape_label(node, escaped, sizeof escaped);
    int count = in_service(snapshot);
    for (int i = 0; i < count; i++)
        sender_labels(in_service_summaries[i], escaped, labels[i], sizeof labels[i]);
    METRICS_OUT_T out = {buffer, size, 0, false};
    put_senders(&out, in_service_summaries, count);
    put_states(&out, in_service_summaries, count);
    put_totals(&out, snapshot->fleet, escaped);
    if (out.full) {
        buffer[0] = '\0';
        return 0;
    }
    return out.length;
}

void metrics_start(const SENDERS_OPTIONS_T *options) {
    node_name(&options->link, node_label, sizeof node_label);
}

size_t metrics_text(const SNAPSHOT_T *snapshot, char *buffer, size_t size) {
    return metrics_write(snapshot, node_label, buffer, size);
}
