// Home Assistant's discovery configs of the senders and of the receiver, for
// the MQTT publisher to send retained.
//
// Each config is one entity of its own ("single-component discovery"), at
//   <prefix>/<component>/quellbeam_<node>_<RID>/<object>/config  (a sender's)
//   <prefix>/sensor/quellbeam_<node>/totals_<total>/config       (the receiver's)
// Every sender is a device, quellbeam_<node>_<RID> with its RID as serial
// number, named and placed as the owner's senders file says, reached
// through the receiver's own device, quellbeam_<node>, which holds the
// totals as diagnostic sensors; with -http each links to
// the live page. The entities read the topics of topics.h: a sender's from
// its state object, available while both the bridge and the sender are
// online, but what an owner acts on while it is silent (its state and
// since when, when it was last seen, its low and weak flags) while the
// bridge is, so that a silent sender's last word shows; the receiver's from
// the totals, while the bridge is online. Values that -json writes as null
// (not known yet) show as unknown.
//
// The JSON is written by a library behind this file into buffers of a fixed
// size; a config that would not fit is not put at all rather than cut, and
// neither is any of a node that is too long. A build without the library
// puts no config (and has no MQTT either).
#pragma once

#include <stddef.h>
#include <stdint.h>

// A prefix shorter than DISCOVERY_PREFIX_SIZE leaves room in a topic of
// MQTT_TOPIC_SIZE for the rest of every config's, the longest node's too;
// a payload of DISCOVERY_PAYLOAD_SIZE holds every config of the longest
// node, name and place, each of their characters escaped as JSON's longest.
enum { DISCOVERY_PAYLOAD_SIZE = 3072, DISCOVERY_PREFIX_SIZE = 256 };

// The node is this receiver's name, of [a-zA-Z0-9_-], shorter than
// NODE_SIZE (mqtt_options.h).
struct DISCOVERY_T {
    const char *prefix; // Home Assistant's discovery prefix, "homeassistant" by default
    const char *node;
    const char *page; // every device's configuration_url, the live page; NULL for none
};

// Takes one config: its topic, and its payload of length bytes (with a zero
// after them).
typedef void (*PUT_CONFIG)(void *context, const char *topic, const char *payload, size_t length);

enum { PAGE_URL_SIZE = 96 };

// page_url         - the URL of -http's page (http given as -http has it:
//                    [address:]port) into url: at the address it names; at
//                    127.0.0.1 when it names none, the only address that the
//                    page is served at then; at host (this machine's name)
//                    when it names every address, 0.0.0.0. False, url empty,
//                    when http is no [address:]port or the URL does not fit
// sender_discovery - every config of the sender rid, each to put: its
//                    device named name ("Sender <RID>" when NULL or "")
//                    and suggested in the area place (none when NULL or
//                    ""), its topics and ids by its RID alone, so that a
//                    new name never orphans an entity
// bridge_discovery - the configs of the receiver's device and its totals
bool page_url(char *url, size_t size, const char *http, const char *host);
void sender_discovery(const DISCOVERY_T *d, uint32_t rid, const char *name, const char *place,
                      PUT_CONFIG put, void *context);
void bridge_discovery(const DISCOVERY_T *d, PUT_CONFIG put, void *context);
