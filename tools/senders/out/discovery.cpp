#include "tools/senders/out/discovery.h"

#include <stdio.h>
#include <string.h>

#if QUELLBEAM_RAPIDJSON

#include <iterator>

#include "tools/capture/mqtt_options.h"
#include "tools/senders/core/fleet.h"
#include "tools/senders/core/json_writer.h"
#include "tools/senders/core/values.h"
#include "tools/senders/out/topics.h"

// The names and values below are those of Home Assistant's documentation:
//   https://www.home-assistant.io/integrations/sensor.mqtt/ and
//   https://www.home-assistant.io/integrations/binary_sensor.mqtt/ (the keys),
//   https://www.home-assistant.io/integrations/sensor/#device-class (the units),
//   https://www.home-assistant.io/integrations/binary_sensor/#device-class
//   ("battery": on means low).
// The entity's id is suggested by default_entity_id, which took the place of
// object_id in Home Assistant 2025.10 (object_id stopped working in 2026.4).

// Ids and names hold a node of NODE_SIZE at most, and so never cut.
enum { ID_SIZE = 128, TEMPLATE_SIZE = 256 };

// How an entity's value_template reads its -json value.
enum READING {
    AS_IS,   // the value itself
    IS_TRUE, // ON when the value is true, else OFF
};

struct ENTITY_T {
    const char *component;
    const char *object; // in its topic, unique_id and entity id
    const char *name;   // shown after the device's name
    const char *field;  // the -json name of its value
    const char *device_class;
    const char *unit;
    const char *state_class;
    READING reading;
    bool diagnostic;
    bool enabled;      // when Home Assistant first adds it
    bool while_bridge; // available while the bridge is, whether the sender is silent or not
};

// A sender's entities. What an owner acts on while the sender is silent
// (when it was last seen, its state and since when, whether its battery
// was low or its link weak) is available while the bridge is, so that a
// dead sender's last word shows; the rest while the sender is heard too.
// "enum" lists every state (state_options). No battery percentage: PWR is
// a voltage, and the program knows low or not, and when low is due. AD1 to
// AD4 are millivolts, as the monitor gives them.
static const ENTITY_T SENDER_ENTITIES[] = {
    {"sensor", "supply_voltage", "Supply voltage", "pwr_last", "voltage", "mV", "measurement",
     AS_IS, false, true, false},
    {"sensor", "link", "Link", "dbm_last", "signal_strength", "dBm", "measurement", AS_IS, true,
     true, false},
    // "last" is the time of the input as iso_seconds reads it, with its
    // offset: "2026-12-22T05:24:07+01:00", as Home Assistant's timestamp wants.
    {"sensor", "last_seen", "Last seen", "last", "timestamp", NULL, NULL, AS_IS, false, true, true},
    {"binary_sensor", "battery_low", "Battery low", "low", "battery", NULL, NULL, IS_TRUE, false,
     true, true},
    {"binary_sensor", "link_weak", "Link weak", "weak", "problem", NULL, NULL, IS_TRUE, false, true,
     true},
    {"sensor", "battery_low_in", "Battery low in", "low_in_days", "duration", "d", "measurement",
     AS_IS, false, true, false},
    {"sensor", "state", "State", "state", "enum", NULL, NULL, AS_IS, false, true, true},
    {"sensor", "state_since", "State since", "since", "timestamp", NULL, NULL, AS_IS, false, true,
     true},
    {"sensor", "packets", "Packets", "packets", NULL, NULL, "total_increasing", AS_IS, false, true,
     false},
    {"sensor", "interval", "Interval", "interval_s", "duration", "s", "measurement", AS_IS, false,
     true, false},
    {"sensor", "di", "DI", "DI", NULL, NULL, NULL, AS_IS, false, false, false},
    {"sensor", "ad1", "AD1", "AD1", "voltage", "mV", "measurement", AS_IS, false, false, false},
    {"sensor", "ad2", "AD2", "AD2", "voltage", "mV", "measurement", AS_IS, false, false, false},
    {"sensor", "ad3", "AD3", "AD3", "voltage", "mV", "measurement", AS_IS, false, false, false},
    {"sensor", "ad4", "AD4", "AD4", "voltage", "mV", "measurement", AS_IS, false, false, false},
};

// The writer of the config that put_config writes.
static WRITER_T *writer;

static void text(const char *key, const char *value) {
    writer->Key(key);
    writer->String(value);
}

// A Home Assistant entity id: the component, ".", and name in lower case
// with every run of characters other than letters and digits one "_", none
// at either end, as Home Assistant's entity ids are.
static void entity_id(char *id, size_t size, const char *component, const char *name) {
    int length = snprintf(id, size, "%s.", component);
    size_t at = length > 0 ? (size_t)length : 0;
    bool gap = false;
    for (const char *c = name; *c && at + 2 < size; c++) {
        bool upper = *c >= 'A' && *c <= 'Z';
        if (!upper && !(*c >= 'a' && *c <= 'z') && !(*c >= '0' && *c <= '9')) {
            gap = true;
            continue;
        }
        if (gap && id[at - 1] != '.') id[at++] = '_';
        gap = false;
        id[at++] = upper ? (char)(*c - 'A' + 'a') : *c;
    }
    id[at] = '\0';
}

// -json writes null for a value not known yet: the template makes it
// "None", which Home Assistant takes as unknown, where the value itself
// would be a fault in its log.
static void value_template(char *buffer, size_t size, const ENTITY_T *entity) {
    const char *field = entity->field;
    if (entity->reading == IS_TRUE)
        (void)snprintf(buffer, size,
                       "{{ 'None' if value_json.%s is none else "
                       "('ON' if value_json.%s else 'OFF') }}",
                       field, field);
    else
        (void)snprintf(buffer, size, "{{ 'None' if value_json.%s is none else value_json.%s }}",
                       field, field);
}

// Every state that the program knows, from its own list.
static void state_options(void) {
    writer->Key("options");
    writer->StartArray();
    for (int state = 0; state < STATE_COUNT; state++)
        writer->String(state_name((SENDER_STATE)state));
    writer->EndArray();
}

static void availability(const char *bridge_state, const char *sender_availability) {
    writer->Key("availability");
    writer->StartArray();
    for (const char *topic : {bridge_state, sender_availability}) {
        if (!topic) continue;
        writer->StartObject();
        text("topic", topic);
        text("payload_available", ONLINE);
        text("payload_not_available", OFFLINE);
        writer->EndObject();
    }
    writer->EndArray();
    text("availability_mode", "all");
}

static void origin(void) {
    writer->Key("origin");
    writer->StartObject();
    text("name", "quellbeam");
    text("sw_version", QUELLBEAM_VERSION);
    writer->EndObject();
}

// Where one config goes, what it reads, and its device's words: the
// maker of neither the senders nor the receiver is known.
struct CONFIG_T {
    const ENTITY_T *entity;
    const char *device_id;           // the node of its topic, and the start of its unique_id
    const char *object;              // the rest of both
    const char *state_topic;         //
    const char *bridge_state;        // availability topics; the sender's NULL for none
    const char *sender_availability; //
    const char *device_name;         //
    const char *area;                // its suggested_area; NULL or "" for none
    const char *model;               //
    const char *via_device;          // NULL for the bridge's own
    const char *serial;              // the sender's RID; NULL for the bridge
};

static void entity(const CONFIG_T *config) {
    const ENTITY_T *e = config->entity;
    char unique_id[ID_SIZE], default_id[ID_SIZE], value[TEMPLATE_SIZE];
    (void)snprintf(unique_id, sizeof unique_id, "%s_%s", config->device_id, config->object);
    entity_id(default_id, sizeof default_id, e->component, unique_id);
    value_template(value, sizeof value, e);
    text("unique_id", unique_id);
    text("default_entity_id", default_id);
    text("name", e->name);
    text("state_topic", config->state_topic);
    text("value_template", value);
    if (e->device_class) text("device_class", e->device_class);
    if (e->unit) text("unit_of_measurement", e->unit);
    if (e->state_class) text("state_class", e->state_class);
    if (e->device_class && !strcmp(e->device_class, "enum")) state_options();
    if (e->diagnostic) text("entity_category", "diagnostic");
    if (!e->enabled) {
        writer->Key("enabled_by_default");
        writer->Bool(false);
    }
    availability(config->bridge_state, config->sender_availability);
    origin();
}

// A sender's device is reached through the bridge's, which is quellbeam's;
// every device links to the live page, where there is one.
static void device(const DISCOVERY_T *d, const CONFIG_T *config) {
    writer->Key("device");
    writer->StartObject();
    writer->Key("identifiers");
    writer->StartArray();
    writer->String(config->device_id);
    writer->EndArray();
    text("name", config->device_name);
    if (config->area && *config->area) text("suggested_area", config->area);
    text("model", config->model);
    if (config->serial) text("serial_number", config->serial);
    if (config->via_device)
        text("via_device", config->via_device);
    else
        text("sw_version", QUELLBEAM_VERSION);
    if (d->page) text("configuration_url", d->page);
    writer->EndObject();
}

// The config into payload and then to put, unless it does not fit.
static void put_config(const DISCOVERY_T *d, const CONFIG_T *config, PUT_CONFIG put,
                       void *context) {
    char topic[MQTT_TOPIC_SIZE], payload[DISCOVERY_PAYLOAD_SIZE];
    int length = snprintf(topic, sizeof topic, "%s/%s/%s/%s/config", d->prefix,
                          config->entity->component, config->device_id, config->object);
    if (length < 0 || (size_t)length >= sizeof topic) return;
    JSON_TEXT_T output = {payload, sizeof payload, 0, false};
    writer = json_writer(&output);
    writer->StartObject();
    entity(config);
    device(d, config);
    writer->EndObject();
    if (output.full || !writer->IsComplete()) return;
    payload[output.length] = '\0';
    put(context, topic, payload, output.length);
}

void sender_discovery(const DISCOVERY_T *d, uint32_t rid, const char *name, const char *place,
                      PUT_CONFIG put, void *context) {
    if (strlen(d->node) >= NODE_SIZE) return;
    char bridge_id[ID_SIZE], device_id[ID_SIZE + 16], device_name[ID_SIZE], serial[16];
    char state[MQTT_TOPIC_SIZE], bridge_state[MQTT_TOPIC_SIZE], sender_state[MQTT_TOPIC_SIZE];
    (void)snprintf(bridge_id, sizeof bridge_id, "%s_%s", TOPIC_ROOT, d->node);
    (void)snprintf(device_id, sizeof device_id, "%s_%08X", bridge_id, (unsigned)rid);
    if (name && *name)
        (void)snprintf(device_name, sizeof device_name, "%s", name);
    else
        (void)snprintf(device_name, sizeof device_name, "Sender %08X", (unsigned)rid);
    (void)snprintf(serial, sizeof serial, "%08X", (unsigned)rid);
    sender_topic(state, sizeof state, d->node, rid, "state");
    sender_topic(sender_state, sizeof sender_state, d->node, rid, "availability");
    bridge_topic(bridge_state, sizeof bridge_state, d->node, "state");
    for (const ENTITY_T &e : SENDER_ENTITIES) {
        CONFIG_T config = {&e,          device_id,    e.object,
                           state,       bridge_state, e.while_bridge ? NULL : sender_state,
                           device_name, place,        "Radio sender",
                           bridge_id,   serial};
        put_config(d, &config, put, context);
    }
}

// "checksum_errors" as "Checksum errors".
static void total_name(char *name, size_t size, const char *field) {
    (void)snprintf(name, size, "%s", field);
    for (char *c = name; *c; c++)
        if (*c == '_') *c = ' ';
    if (*name >= 'a' && *name <= 'z') *name = (char)(*name - 'a' + 'A');
}

// A total's state class: each is a count since the program began, but
// senders, the senders known at the moment, a measurement of its own.
static const char *total_state_class(const char *field) {
    return strcmp(field, "senders") == 0 ? "measurement" : "total_increasing";
}

// Every total that -json writes.
void bridge_discovery(const DISCOVERY_T *d, PUT_CONFIG put, void *context) {
    if (strlen(d->node) >= NODE_SIZE) return;
    char bridge_id[ID_SIZE], device_name[ID_SIZE];
    char totals[MQTT_TOPIC_SIZE], bridge_state[MQTT_TOPIC_SIZE];
    (void)snprintf(bridge_id, sizeof bridge_id, "%s_%s", TOPIC_ROOT, d->node);
    (void)snprintf(device_name, sizeof device_name, "%s %s", TOPIC_ROOT, d->node);
    bridge_topic(totals, sizeof totals, d->node, "totals");
    bridge_topic(bridge_state, sizeof bridge_state, d->node, "state");
    for (const TOTAL_VALUE_T &total : TOTAL_VALUES) {
        char object[ID_SIZE], name[ID_SIZE];
        (void)snprintf(object, sizeof object, "totals_%s", total.name);
        total_name(name, sizeof name, total.name);
        ENTITY_T e = {"sensor", object, name, total.name, NULL, NULL, total_state_class(total.name),
                      AS_IS,    true,   true, true};
        CONFIG_T config = {
            &e,   bridge_id,           object, totals, bridge_state, NULL, device_name,
            NULL, "quellbeam-senders", NULL,   NULL};
        put_config(d, &config, put, context);
    }
}

#else

void sender_discovery(const DISCOVERY_T *, uint32_t, const char *, const char *, PUT_CONFIG,
                      void *) {}

void bridge_discovery(const DISCOVERY_T *, PUT_CONFIG, void *) {}

#endif

bool page_url(char *url, size_t size, const char *http, const char *host) {
    static const char ANY[] = "0.0.0.0";
    const char *colon = strrchr(http, ':');
    const char *port = colon ? colon + 1 : http;
    const char *address = colon ? http : "127.0.0.1";
    size_t length = colon ? (size_t)(colon - http) : strlen(address);
    if (length == strlen(ANY) && memcmp(address, ANY, length) == 0) {
        address = host;
        length = strlen(host);
    }
    if (size > 0) url[0] = '\0';
    bool digits = *port && strspn(port, "0123456789") == strlen(port);
    if (!digits || length == 0) return false;
    int written = snprintf(url, size, "http://%.*s:%s/", (int)length, address, port);
    if (written >= 0 && (size_t)written < size) return true;
    if (size > 0) url[0] = '\0';
    return false;
}
