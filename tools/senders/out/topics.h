// The MQTT topics of quellbeam-senders, all under quellbeam/<node>/:
//   bridge/state        online, or offline (the will, and a clean end)
//   bridge/totals       the totals object of -json
//   <RID>/state         the sender's object of -json
//   <RID>/availability  online, or offline while the sender is silent
// where <RID> is the sender's RID as the monitor shows it (8 hex digits).
// Home Assistant's discovery configs name the same topics.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "tools/capture/mqtt.h"

static const char TOPIC_ROOT[] = "quellbeam";
static const char ONLINE[] = "online";
static const char OFFLINE[] = "offline";

// bridge_topic - quellbeam/<node>/bridge/<leaf>
// sender_topic - quellbeam/<node>/<RID>/<leaf>
inline void bridge_topic(char *topic, size_t size, const char *node, const char *leaf) {
    (void)snprintf(topic, size, "%s/%s/bridge/%s", TOPIC_ROOT, node, leaf);
}

inline void sender_topic(char *topic, size_t size, const char *node, uint32_t rid,
                         const char *leaf) {
    (void)snprintf(topic, size, "%s/%s/%08X/%s", TOPIC_ROOT, node, (unsigned)rid, leaf);
}
