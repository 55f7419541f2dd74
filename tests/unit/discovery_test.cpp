// Home Assistant's discovery configs of the senders and the receiver, beside
// the states that they read, through the strict check of Home Assistant's
// schema; and the check itself, which catches each of a table of faults.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "tests/integration/discovery_check.h"
#include "tools/capture/mqtt_options.h"
#include "tools/senders/core/fleet.h"
#include "tools/senders/core/rules.h"
#include "tools/senders/core/values.h"
#include "tools/senders/out/discovery.h"
#include "tools/senders/out/topics.h"

// These three senders, heard by publish_node, give each test its cases. STEADY and LOW send 61
// packets each, one a minute for an hour, and SILENT sends one at the start. The summary is taken
// 30 s after the last packet, so two are fresh and one has been quiet for 3630 s.
static const uint32_t STEADY = 0x8100A3C1; // packets every 60 s, a good battery
static const uint32_t LOW = 0x8100A3C2;    // a battery below the limit
static const uint32_t SILENT = 0x8100A3C3; // one packet, long ago, low: no interval yet (null)
static const int64_t START = 1798189200;   // 2026-12-25T09:00:00Z

// The owner names and places STEADY alone: the others keep "Sender <RID>".
static LIMITS_T named_steady(void) {
    // Static because the limits returned hold a pointer to these rules, which must outlive this
    // call. Each call fills the same entry again, so calling it once per node is harmless.
    static RULES_T rules;
    rule_empty(&rules.rules[0], STEADY);
    (void)snprintf(rules.rules[0].name, NAME_SIZE, "Cellar freezer");
    (void)snprintf(rules.rules[0].place, NAME_SIZE, "Cellar");
    rules.count = 1;
    LIMITS_T limits = DEFAULT_LIMITS;
    limits.rules = &rules;
    return limits;
}

// The callback that sender_discovery and bridge_discovery hand each config to; context is the
// RETAINED_T to fill. A second payload on a topic replaces the first, as a broker does with
// retained messages, so the size of the map counts distinct topics. The payload is taken by its
// length, not up to a NUL.
static void put_into(void *context, const char *topic, const char *payload, size_t length) {
    (*(RETAINED_T *)context)[topic] = std::string(payload, length);
}

// Feeds one made-up packet to the fleet as though heard at time, in seconds since 1970. The tests
// vary the RID, the power value and the time; the link quality is the same for every packet.
static void record(FLEET_T *fleet, uint32_t rid, uint16_t pwr, int64_t time) {
    QUELLBEAM_T packet = {};
    packet.RID = rid;
    packet.PWR = pwr;
    packet.LQI = 120;
    // The low 16 bits of the time: START gives 12432, and each packet a minute later adds 60. An
    // hour ends at 16032, so the counter does not wrap within a test.
    packet.TMS = (uint16_t)time;
    char iso[ISO_TIME_SIZE];
    // The hour is added by hand and gmtime_r does the split, so the text does not depend on the
    // time zone of the machine. START becomes 2026-12-25T10:00:00+01:00, the same instant as
    // 09:00:00Z.
    time_t local = (time_t)(time + 3600);
    struct tm parts;
    gmtime_r(&local, &parts);
    strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S+01:00", &parts);
    SENDER_T *sender;
    fleet_record(fleet, &packet, time, iso, &sender);
}

// A sender's object as -json writes it: its names and null for what is not
// known yet, from the program's own table.
static std::string sender_json(const SUMMARY_T *summary) {
    std::string json = "{";
    for (size_t i = 0; i < SENDER_VALUE_COUNT; i++) {
        char cell[CELL_SIZE];
        // The comma goes before every member but the first, so none trails at the end, which JSON
        // would refuse.
        json += std::string(i ? "," : "") + "\"" + SENDER_VALUES[i].name + "\":";
        // A render that returns false means that the value is not known yet. The key is still
        // written, with null, because a template that names a missing key is a fault to the check,
        // while the templates turn a null into 'None'.
        if (!SENDER_VALUES[i].render(summary, cell, sizeof cell))
            json += "null";
        else if (SENDER_VALUES[i].number)
            json += cell;
        else
            json += std::string("\"") + cell + "\"";
    }
    return json + "}";
}

// The object that the totals' configs read, with one member for each entry of TOTAL_VALUES. Unlike
// a sender's values, every total is an integer that is known from the start, so there is neither
// null nor quoting here.
static std::string totals_json(const FLEET_T *fleet) {
    std::string json = "{";
    for (size_t i = 0; i < TOTAL_VALUE_COUNT; i++)
        json += std::string(i ? "," : "") + "\"" + TOTAL_VALUES[i].name +
                "\":" + std::to_string(TOTAL_VALUES[i].value(fleet));
    return json + "}";
}

// The topic of the receiver itself, by the program's own function: node kitchen and leaf state
// give quellbeam/kitchen/bridge/state. The returned string is a copy, so the local buffer may go.
static std::string bridge(const char *node, const char *leaf) {
    char topic[MQTT_TOPIC_SIZE];
    bridge_topic(topic, sizeof topic, node, leaf);
    return topic;
}

// The topic of one sender below a node, with its RID in hex: kitchen, STEADY and state give
// quellbeam/kitchen/8100A3C1/state. Using the publisher's function keeps the states on the topics
// that the configs name.
static std::string sender(const char *node, uint32_t rid, const char *leaf) {
    char topic[MQTT_TOPIC_SIZE];
    sender_topic(topic, sizeof topic, node, rid, leaf);
    return topic;
}

// The page of -http that the first receiver links its devices to.
static const char PAGE[] = "http://127.0.0.1:8080/";

// What a broker holds for one receiver, as the publisher leaves it: every
// config, the bridge's state and totals, and each sender's state and
// availability.
static void publish_node(RETAINED_T *retained, const char *node, const char *page) {
    // Static storage keeps both off the stack. They are shared by every call, so fleet_start has
    // to come first: without it the second node would go on from the first node's packets and
    // totals.
    static FLEET_T fleet;
    static SUMMARY_T summaries[MAX_SENDERS];
    fleet_start(&fleet);
    record(&fleet, SILENT, 2100, START);
    // The end is included, so this is 61 rounds. The two senders take turns at the same times and
    // differ in RID and power alone.
    for (int64_t t = START; t <= START + 3600; t += 60) {
        record(&fleet, STEADY, 3000, t);
        record(&fleet, LOW, 2100, t);
    }
    DISCOVERY_T d = {"homeassistant", node, page};
    // The receiver's configs go in first, then its state and totals. The order does not matter to
    // the map, but all three must be there before the check, which reports a config whose state or
    // availability topic is not published.
    bridge_discovery(&d, put_into, retained);
    (*retained)[bridge(node, "state")] = ONLINE;
    (*retained)[bridge(node, "totals")] = totals_json(&fleet);
    LIMITS_T limits = named_steady();
    // Each summary points into the fleet and the rules, so both must stay as they are until the
    // loop below is done.
    int count = fleet_summary(&fleet, START + 3630, &limits, summaries);
    for (int i = 0; i < count; i++) {
        uint32_t rid = summaries[i].sender->rid;
        // Null for a sender without a rule, here LOW and SILENT. The null name and place then
        // passed on give the device the name "Sender 8100A3C2" and no suggested area.
        const SENDER_RULE_T *rule = summaries[i].rule;
        sender_discovery(&d, rid, rule ? rule->name : NULL, rule ? rule->place : NULL, put_into,
                         retained);
        (*retained)[sender(node, rid, "state")] = sender_json(&summaries[i]);
        (*retained)[sender(node, rid, "availability")] =
            summaries[i].state == STATE_SILENT ? OFFLINE : ONLINE;
    }
}

// Two receivers that hear the same senders, the first with -http.
static RETAINED_T two_nodes(void) {
    // Returned by value, so each caller has a set of its own that it may break without touching
    // another test. The same RIDs under both nodes also prove that the ids carry the node:
    // otherwise the check would find duplicates of unique_id.
    RETAINED_T retained;
    publish_node(&retained, "kitchen", PAGE);
    publish_node(&retained, "cellar-2", NULL);
    return retained;
}

static size_t config_count(const RETAINED_T &retained) {
    size_t count = 0;
    // rfind with position 0 matches at the start of the topic alone, so it asks for the prefix.
    // States, totals and availabilities begin with quellbeam/ and add 0.
    for (auto &message : retained)
        count += message.first.rfind("homeassistant/", 0) == 0;
    return count;
}

// One fault to a line, for the message of a failed test and for the search in the table of faults.
static std::string joined(const std::vector<std::string> &faults) {
    std::string text;
    for (const std::string &fault : faults)
        text += fault + "\n";
    return text;
}

TEST(Discovery, EveryConfigOfSendersAndReceiversPassesTheCheck) {
    RETAINED_T retained = two_nodes();
    // Two nodes, each with three senders of 15 configs and one config per total: 90 + 2 *
    // TOTAL_VALUE_COUNT. The count is tested too, because a config that was never put could not be
    // relied on to show up as a fault.
    EXPECT_EQ(config_count(retained), 2 * (3 * 15 + TOTAL_VALUE_COUNT));
    std::vector<std::string> faults = discovery_faults(retained);
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

// The parser copies the strings into the document, so the config stays valid after the map is
// gone; some tests pass a temporary. A topic that is missing fails the test here but does not end
// it: the caller gets a null document, hence the ASSERT on IsObject before members are read.
static rapidjson::Document config_of(const RETAINED_T &retained, const std::string &topic) {
    rapidjson::Document config;
    auto found = retained.find(topic);
    EXPECT_NE(found, retained.end()) << topic;
    if (found != retained.end()) config.Parse(found->second.c_str());
    return config;
}

// The topics are spelled out instead of built with the program's functions, so that a change in
// their form fails these tests. After the prefix come the component, the node's and the sender's
// id, the value and "config".
static const char VOLTAGE[] =
    "homeassistant/sensor/quellbeam_kitchen_8100A3C1/supply_voltage/config";
static const char STATE[] = "homeassistant/sensor/quellbeam_kitchen_8100A3C1/state/config";
static const char BATTERY[] =
    "homeassistant/binary_sensor/quellbeam_kitchen_8100A3C1/battery_low/config";
static const char LINES[] = "homeassistant/sensor/quellbeam_kitchen/totals_lines/config";
static const char SENDERS[] = "homeassistant/sensor/quellbeam_kitchen/totals_senders/config";
static const char WEAK[] =
    "homeassistant/binary_sensor/quellbeam_kitchen_8100A3C1/link_weak/config";
static const char LOW_IN[] =
    "homeassistant/sensor/quellbeam_kitchen_8100A3C1/battery_low_in/config";
static const char SINCE[] = "homeassistant/sensor/quellbeam_kitchen_8100A3C1/state_since/config";
static const char LAST_SEEN[] = "homeassistant/sensor/quellbeam_kitchen_8100A3C1/last_seen/config";
static const char AD1[] = "homeassistant/sensor/quellbeam_kitchen_8100A3C1/ad1/config";
static const char LOW_VOLTAGE[] =
    "homeassistant/sensor/quellbeam_kitchen_8100A3C2/supply_voltage/config";
static const char CELLAR_VOLTAGE[] =
    "homeassistant/sensor/quellbeam_cellar-2_8100A3C1/supply_voltage/config";
static const char CELLAR_LINES[] = "homeassistant/sensor/quellbeam_cellar-2/totals_lines/config";

// A value of a config, by its JSON pointer; NULL where the config has none.
struct SAID_T {
    const char *topic;
    // Steps separated by slashes, with array places counted from 0: /availability/1 is the second
    // availability.
    const char *pointer;
    const char *value;
};

// What an owner acts on: the flags from the state's own booleans, and
// with the state and the times, available while the bridge alone is (no
// second availability); the forecast in days; the devices' serial numbers
// and, of the receiver with -http only, the page; a sender's device by its
// name and place from the owner's rule, "Sender <RID>" and no area without
// one, and its ids by its RID whatever its name.
static const SAID_T SAID[] = {
    {BATTERY, "/value_template",
     "{{ 'None' if value_json.low is none else ('ON' if value_json.low else 'OFF') }}"},
    {BATTERY, "/availability/0/topic", "quellbeam/kitchen/bridge/state"},
    {BATTERY, "/availability/1", NULL},
    {WEAK, "/value_template",
     "{{ 'None' if value_json.weak is none else ('ON' if value_json.weak else 'OFF') }}"},
    {WEAK, "/device_class", "problem"},
    {WEAK, "/availability/1", NULL},
    {LAST_SEEN, "/availability/1", NULL},
    {SINCE, "/value_template", "{{ 'None' if value_json.since is none else value_json.since }}"},
    {SINCE, "/device_class", "timestamp"},
    {SINCE, "/availability/1", NULL},
    {LOW_IN, "/value_template",
     "{{ 'None' if value_json.low_in_days is none else value_json.low_in_days }}"},
    {LOW_IN, "/device_class", "duration"},
    {LOW_IN, "/unit_of_measurement", "d"},
    {LOW_IN, "/availability/1/topic", "quellbeam/kitchen/8100A3C1/availability"},
    {AD1, "/unit_of_measurement", "mV"},
    {VOLTAGE, "/device/serial_number", "8100A3C1"},
    {VOLTAGE, "/device/name", "Cellar freezer"},
    {VOLTAGE, "/device/suggested_area", "Cellar"},
    {VOLTAGE, "/unique_id", "quellbeam_kitchen_8100A3C1_supply_voltage"},
    {VOLTAGE, "/default_entity_id", "sensor.quellbeam_kitchen_8100a3c1_supply_voltage"},
    {LOW_VOLTAGE, "/device/name", "Sender 8100A3C2"},
    {LOW_VOLTAGE, "/device/suggested_area", NULL},
    {LINES, "/device/suggested_area", NULL},
    {VOLTAGE, "/device/configuration_url", PAGE},
    {LINES, "/device/configuration_url", PAGE},
    {LINES, "/device/serial_number", NULL},
    {CELLAR_VOLTAGE, "/device/configuration_url", NULL},
    {CELLAR_LINES, "/device/configuration_url", NULL},
    {LINES, "/state_class", "total_increasing"},
    {SENDERS, "/state_class", "measurement"},
};

TEST(Discovery, ASendersVoltageInMillivoltsThroughTheReceiver) {
    rapidjson::Document config = config_of(two_nodes(), VOLTAGE);
    ASSERT_TRUE(config.IsObject());
    EXPECT_STREQ(config["state_topic"].GetString(), "quellbeam/kitchen/8100A3C1/state");
    EXPECT_STREQ(config["unit_of_measurement"].GetString(), "mV");
    EXPECT_STREQ(config["device"]["via_device"].GetString(), "quellbeam_kitchen");
    // With "all", the entity is available while both topics say online: the receiver's own and
    // this sender's. Either one going offline is enough to make the voltage unavailable.
    EXPECT_STREQ(config["availability_mode"].GetString(), "all");
    EXPECT_EQ(config["availability"].Size(), 2u);
}

TEST(Discovery, TheStatesOptionsAreEveryStateAndItNeedsOnlyTheBridge) {
    rapidjson::Document config = config_of(two_nodes(), STATE);
    ASSERT_TRUE(config.IsObject());
    std::vector<std::string> options, states;
    for (auto &option : config["options"].GetArray())
        options.push_back(option.GetString());
    for (int state = 0; state < STATE_COUNT; state++)
        states.push_back(state_name((SENDER_STATE)state));
    // Vectors compare in order, so the options must follow the order of the enum as well as hold
    // every name.
    EXPECT_EQ(options, states);
    // The sender's own availability goes offline when it falls silent. Listed here, it would hide
    // the state just when that state has "silent" to tell. The ASSERT guards the index 0 below.
    ASSERT_EQ(config["availability"].Size(), 1u);
    EXPECT_STREQ(config["availability"][0]["topic"].GetString(), "quellbeam/kitchen/bridge/state");
}

TEST(Discovery, EveryValueOfTheTableIsInItsConfig) {
    RETAINED_T retained = two_nodes();
    for (const SAID_T &said : SAID) {
        rapidjson::Document config = config_of(retained, said.topic);
        const rapidjson::Value *value = rapidjson::Pointer(said.pointer).Get(config);
        // A row without a value wants the pointer to lead nowhere. It cannot pass by a missing
        // config, since config_of has then failed the test already.
        if (!said.value) {
            EXPECT_EQ(value, nullptr) << said.topic << " " << said.pointer;
            continue;
        }
        // A value that is missing or no string ends the test at that row, as there is nothing to
        // compare; a wrong string below is reported and the loop goes on.
        ASSERT_TRUE(value && value->IsString()) << said.topic << " " << said.pointer;
        EXPECT_STREQ(value->GetString(), said.value) << said.topic << " " << said.pointer;
    }
}

// -http's [address:]port and this machine's name, and the page's URL.
TEST(Discovery, ThePageIsAtTheAddressThatHttpNames) {
    struct CASE_T {
        const char *http, *host, *url;
    };
    const CASE_T cases[] = {
        {"8080", "recv", "http://127.0.0.1:8080/"},
        {"127.0.0.2:8080", "recv", "http://127.0.0.2:8080/"},
        {"192.168.1.5:80", "recv", "http://192.168.1.5:80/"},
        {"0.0.0.0:8080", "recv.local", "http://recv.local:8080/"},
        {"8080x", "recv", ""},
        {"127.0.0.1:", "recv", ""},
        {":8080", "recv", ""},
    };
    for (const CASE_T &c : cases) {
        // Filled beforehand, so that a refused address must empty the buffer and not just return
        // false.
        char url[PAGE_URL_SIZE] = "unchanged";
        EXPECT_EQ(page_url(url, sizeof url, c.http, c.host), *c.url != '\0') << c.http;
        EXPECT_STREQ(url, c.url) << c.http;
    }
    // The URL needs 22 characters and its NUL, so 16 are too few: the call must fail and leave an
    // empty string, not a URL cut short.
    char small[16];
    EXPECT_FALSE(page_url(small, sizeof small, "8080", "recv"));
    EXPECT_STREQ(small, "");
}

TEST(Discovery, TheReceiversTotalsAreDiagnosticsOfItsOwnDevice) {
    rapidjson::Document config = config_of(two_nodes(), LINES);
    ASSERT_TRUE(config.IsObject());
    EXPECT_STREQ(config["state_topic"].GetString(), "quellbeam/kitchen/bridge/totals");
    EXPECT_STREQ(config["entity_category"].GetString(), "diagnostic");
    EXPECT_STREQ(config["device"]["identifiers"][0].GetString(), "quellbeam_kitchen");
    // The receiver is the device that the senders' via_device names, by the identifier tested
    // above, so it has none itself.
    EXPECT_FALSE(config["device"].HasMember("via_device"));
}

// A node too long for the ids would give ids cut short, which two nodes
// could share: it gets no config at all.
TEST(Discovery, ANodeTooLongForItsIdsGetsNoConfig) {
    // One character more than a buffer of NODE_SIZE holds with its NUL. Both functions must refuse
    // it, and without the last character the same node passes.
    std::string node(NODE_SIZE, 'n');
    RETAINED_T retained;
    DISCOVERY_T d = {"homeassistant", node.c_str(), NULL};
    sender_discovery(&d, STEADY, NULL, NULL, put_into, &retained);
    bridge_discovery(&d, put_into, &retained);
    EXPECT_TRUE(retained.empty());
    node.pop_back();
    // The pointer is taken again because changing the string makes the earlier one invalid.
    d.node = node.c_str();
    sender_discovery(&d, STEADY, NULL, NULL, put_into, &retained);
    EXPECT_EQ(retained.size(), 15u);
}

// The longest node, name and place, of characters that JSON writes as
// six each, still fit every config: none is left out.
TEST(Discovery, TheLongestNamesFitEveryConfig) {
    std::string node(NODE_SIZE - 1, 'n'), name(NAME_SIZE - 1, '\x01');
    RETAINED_T retained;
    DISCOVERY_T d = {"homeassistant", node.c_str(), PAGE};
    sender_discovery(&d, STEADY, name.c_str(), name.c_str(), put_into, &retained);
    EXPECT_EQ(retained.size(), 15u);
}

// One config read, changed and written back.
static void edit(RETAINED_T *retained, const std::string &topic,
                 const std::function<void(rapidjson::Document &)> &change) {
    // The change works on a parsed copy; the map gets the new text at the end, and every other
    // message stays as it was.
    rapidjson::Document config = config_of(*retained, topic);
    change(config);
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    config.Accept(writer);
    (*retained)[topic] = text.GetString();
}

static void set(rapidjson::Document &config, const char *key, const char *value) {
    rapidjson::Value name(key, config.GetAllocator());
    // AddMember does not look for a key that is already there, so without the removal the object
    // would hold it twice. Removing an absent key does nothing, which lets the same helper add
    // misspelt or deprecated keys.
    config.RemoveMember(key);
    config.AddMember(name, rapidjson::Value(value, config.GetAllocator()), config.GetAllocator());
}

static void moved(RETAINED_T *retained, const std::string &from, const std::string &to) {
    (*retained)[to] = (*retained)[from];
    // Left in place, the old config would share its unique_id with the moved one and add a fault
    // that the case is not about.
    retained->erase(from);
}

struct BROKEN_T {
    const char *what;
    std::function<void(RETAINED_T *)> breaks;
    const char *fault; // a part of the fault that the check tells
};

// Each case spoils a fresh set from two_nodes and names a part of the fault expected. One change
// may cause further faults: a state replaced by a single member, for one, no longer holds the
// fields that other templates name.
static const BROKEN_T BROKEN[] = {
    {"a unit that the class does not take",
     [](RETAINED_T *r) { edit(r, VOLTAGE, [](auto &c) { set(c, "unit_of_measurement", "mA"); }); },
     "device_class voltage takes no unit \"mA\""},
    {"a class with no unit",
     [](RETAINED_T *r) {
         edit(r, VOLTAGE, [](auto &c) { c.RemoveMember("unit_of_measurement"); });
     },
     "device_class voltage takes no unit \"\""},
    {"an unknown device class",
     [](RETAINED_T *r) { edit(r, VOLTAGE, [](auto &c) { set(c, "device_class", "volts"); }); },
     "device_class volts is unknown"},
    {"an unknown binary sensor class",
     [](RETAINED_T *r) {
         edit(r, BATTERY, [](auto &c) { set(c, "device_class", "low_battery"); });
     },
     "binary_sensor device_class low_battery is unknown"},
    {"an unknown state class",
     [](RETAINED_T *r) { edit(r, VOLTAGE, [](auto &c) { set(c, "state_class", "measured"); }); },
     "state_class measured is unknown"},
    {"an entity category that a sensor cannot have",
     [](RETAINED_T *r) { edit(r, VOLTAGE, [](auto &c) { set(c, "entity_category", "config"); }); },
     "entity_category config is not diagnostic"},
    {"a duplicate unique_id",
     [](RETAINED_T *r) {
         // The state takes the id of the same sender's voltage; two configs then claim one entity.
         edit(r, STATE,
              [](auto &c) { set(c, "unique_id", "quellbeam_kitchen_8100A3C1_supply_voltage"); });
     },
     "unique_id quellbeam_kitchen_8100A3C1_supply_voltage is also"},
    {"a state topic that nobody publishes",
     [](RETAINED_T *r) { r->erase("quellbeam/kitchen/8100A3C1/state"); },
     "state_topic quellbeam/kitchen/8100A3C1/state is not published"},
    {"an availability topic that nobody publishes",
     [](RETAINED_T *r) { r->erase("quellbeam/kitchen/bridge/state"); },
     "availability topic quellbeam/kitchen/bridge/state is not published"},
    {"an availability topic with another payload",
     [](RETAINED_T *r) { (*r)["quellbeam/kitchen/8100A3C1/availability"] = "up"; },
     "holds \"up\", neither online nor offline"},
    {"an unknown availability mode",
     [](RETAINED_T *r) { edit(r, VOLTAGE, [](auto &c) { set(c, "availability_mode", "every"); }); },
     "availability_mode every is unknown"},
    {"a via_device that is no device of the set",
     [](RETAINED_T *r) {
         edit(r, VOLTAGE, [](auto &c) {
             c["device"]["via_device"].SetString("quellbeam_nowhere", c.GetAllocator());
         });
     },
     "via_device quellbeam_nowhere is no device of the set"},
    {"a device without identifiers",
     [](RETAINED_T *r) {
         edit(r, VOLTAGE, [](auto &c) { c["device"].RemoveMember("identifiers"); });
     },
     "device has no identifiers"},
    {"an origin without its name",
     [](RETAINED_T *r) { edit(r, VOLTAGE, [](auto &c) { c["origin"].RemoveMember("name"); }); },
     "origin has no name"},
    {"a component whose schema is not known",
     [](RETAINED_T *r) {
         // The payload stays correct and the topic alone is wrong, so the fault must come from the
         // component in the topic.
         moved(r, VOLTAGE,
               "homeassistant/sensors/quellbeam_kitchen_8100A3C1/supply_voltage/config");
     },
     "component sensors is none whose schema is known"},
    {"an id with a character that topics of configs may not have",
     [](RETAINED_T *r) {
         moved(r, VOLTAGE, "homeassistant/sensor/quellbeam_kitchen.8100A3C1/supply_voltage/config");
     },
     "not <prefix>/<component>/[<node_id>/]<object_id>/config"},
    {"a key misspelt",
     [](RETAINED_T *r) { edit(r, VOLTAGE, [](auto &c) { set(c, "unit_of_measurment", "mV"); }); },
     "key unit_of_measurment is not one of sensor's"},
    {"the deprecated object_id",
     [](RETAINED_T *r) { edit(r, VOLTAGE, [](auto &c) { set(c, "object_id", "voltage"); }); },
     "object_id is deprecated"},
    {"a required key missing",
     [](RETAINED_T *r) { edit(r, VOLTAGE, [](auto &c) { c.RemoveMember("state_topic"); }); },
     "no state_topic"},
    {"an entity id that Home Assistant refuses",
     [](RETAINED_T *r) {
         edit(r, VOLTAGE, [](auto &c) { set(c, "default_entity_id", "sensor.Volts__A"); });
     },
     "default_entity_id sensor.Volts__A is not sensor."},
    {"a template that names a field that the state does not hold",
     [](RETAINED_T *r) {
         edit(r, VOLTAGE, [](auto &c) { set(c, "value_template", "{{ value_json.pwr_now }}"); });
     },
     "value_template names pwr_now, which its state does not hold"},
    {"a state that is none of the options",
     [](RETAINED_T *r) {
         // The option erased must be the one that the new state names. If the order of the states
         // changes, this index has to follow, or "silent" stays among the options and there is no
         // fault to catch.
         edit(r, STATE, [](auto &c) { c["options"].Erase(c["options"].Begin() + 1); });
         (*r)["quellbeam/kitchen/8100A3C1/state"] = "{\"state\":\"silent\"}";
     },
     "state holds a value that is none of the options"},
    {"options with a unit",
     [](RETAINED_T *r) { edit(r, STATE, [](auto &c) { set(c, "unit_of_measurement", "s"); }); },
     "options without device_class enum, or with a state_class or unit"},
    {"a time without its offset",
     [](RETAINED_T *r) {
         (*r)["quellbeam/kitchen/8100A3C1/state"] = "{\"last\":\"2026-12-25 09:00:00\"}";
     },
     "last is no ISO 8601 time with its offset"},
    {"a number as text",
     [](RETAINED_T *r) { (*r)["quellbeam/kitchen/8100A3C1/state"] = "{\"pwr_last\":\"3000\"}"; },
     "pwr_last is no number"},
    {"a device key that is none of a device's",
     [](RETAINED_T *r) {
         edit(r, VOLTAGE,
              [](auto &c) { c["device"].AddMember("serial", "8100A3C1", c.GetAllocator()); });
     },
     "device key serial is unknown"},
    {"a configuration_url that is no web address",
     [](RETAINED_T *r) {
         edit(r, VOLTAGE, [](auto &c) {
             c["device"]["configuration_url"].SetString("127.0.0.1:8080", c.GetAllocator());
         });
     },
     "configuration_url 127.0.0.1:8080 is no http(s) URL"},
    {"a flag as text",
     [](RETAINED_T *r) { (*r)["quellbeam/kitchen/8100A3C1/state"] = "{\"low\":\"false\"}"; },
     "low is no true or false"},
    {"a config that is no JSON", [](RETAINED_T *r) { (*r)[VOLTAGE] = "{\"unique_id\":"; },
     "the payload is no JSON object"},
};

TEST(DiscoveryCheck, CatchesEveryFaultOfTheTable) {
    for (const BROKEN_T &broken : BROKEN) {
        // A new set for every case, so that the damage of one cannot produce the fault that the
        // next one looks for.
        RETAINED_T retained = two_nodes();
        broken.breaks(&retained);
        std::string faults = joined(discovery_faults(retained));
        // EXPECT and not ASSERT, so one run reports every case that was missed, each with all the
        // faults that the check did tell.
        EXPECT_NE(faults.find(broken.fault), std::string::npos)
            << broken.what << ": expected \"" << broken.fault << "\" among\n"
            << faults;
    }
}
