// Home Assistant's discovery configs of the senders and of the receiver, for
// the MQTT publisher to send retained.
//
// Each config is one entity of its own ("single-component discovery"), at
//   <prefix>/<component>/quellbeam_<node>_<RID>/<object>/config  (a sender's)
//   <prefix>/sensor/quellbeam_<node>/totals_<total>/config       (the receiver's)
// Every sender is a device, quellbeam_<node>_<RID>, reached through the
// receiver's own device, quellbeam_<node>, which holds the totals as
// diagnostic sensors. The entities read the topics of topics.h: a sender's
// from its state object, available while both the bridge and the sender are
// online, but its state (ok, silent, low, ...) while the bridge is, so that
// "silent" shows; the receiver's from the totals, while the bridge is online.
// Values that -json writes as null (not known yet) show as unknown.
//
// The JSON is written by a library behind this file into buffers of a fixed
// size; a config that would not fit is not put at all rather than cut, and
// neither is any of a node that is too long. A build without the library
// puts no config (and has no MQTT either).
#pragma once

#include <stddef.h>
#include <stdint.h>

// A prefix shorter than DISCOVERY_PREFIX_SIZE leaves room in a topic of
// MQTT_TOPIC_SIZE for the rest of every config's, the longest node's too.
enum { DISCOVERY_PAYLOAD_SIZE = 2048, DISCOVERY_PREFIX_SIZE = 256 };

// The node is this receiver's name, of [a-zA-Z0-9_-], shorter than
// NODE_SIZE (mqtt_options.h).
struct DISCOVERY_T {
    const char *prefix; // Home Assistant's discovery prefix, "homeassistant" by default
    const char *node;
};

// Takes one config: its topic, and its payload of length bytes (with a zero
// after them).
typedef void (*PUT_CONFIG)(void *context, const char *topic, const char *payload, size_t length);

// sender_discovery - every config of the sender rid, each to put
// bridge_discovery - the configs of the receiver's device and its totals
void sender_discovery(const DISCOVERY_T *d, uint32_t rid, PUT_CONFIG put, void *context);
void bridge_discovery(const DISCOVERY_T *d, PUT_CONFIG put, void *context);
