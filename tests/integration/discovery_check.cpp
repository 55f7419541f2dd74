/*
 * Checks the Home Assistant discovery configs in a set of retained MQTT messages against tables of
 * known keys, classes and units, and returns each breach as a line that starts with the config's
 * topic. discovery_faults first parses all configs and collects their device identifiers, since a
 * config may refer to a device that another one describes, and only then checks them one by one.
 * The check functions share a CHECK_T and go on after a fault, so one run can report several.
 * State and availability topics are looked up in the same set, which must therefore hold those
 * messages too.
 */
#include "discovery_check.h"

#include <regex>
#include <set>

#include <rapidjson/document.h>

// The schema, copied from Home Assistant's documentation:
// - the keys of each component: https://www.home-assistant.io/integrations/sensor.mqtt/
//   and https://www.home-assistant.io/integrations/binary_sensor.mqtt/ ("Configuration
//   Variables"), with origin from https://www.home-assistant.io/integrations/mqtt/
//   (discovery payload) and default_entity_id, which replaced object_id in Home
//   Assistant 2025.10 ("This will stop working in Home Assistant Core 2026.4", its log says);
// - the device classes and their units: https://www.home-assistant.io/integrations/sensor/
//   and https://www.home-assistant.io/integrations/binary_sensor/ ("Device class");
// - the state classes: https://developers.home-assistant.io/docs/core/entity/sensor/
//   ("Available state classes");
// - entity_category: "When set, the entity category must be `diagnostic` for sensors"
//   (both MQTT pages above);
// - options: "The sensor's `device_class` must be set to `enum`. The `options` option
//   cannot be used together with `state_class` or `unit_of_measurement`" (sensor.mqtt);
// - the topic: "<discovery_prefix>/<component>/[<node_id>/]<object_id>/config", the ids
//   "[a-zA-Z0-9_-] (alphanumerics, underscore and hyphen)" (mqtt).

typedef std::set<std::string> NAMES_T;

// Keys that both components take; check_keys looks here and in the component's own table.
// object_id is left out because it gets a message of its own.
static const NAMES_T COMMON_KEYS = {
    "availability",
    "availability_mode",
    "availability_template",
    "availability_topic",
    "default_entity_id",
    "device",
    "device_class",
    "enabled_by_default",
    "encoding",
    "entity_category",
    "entity_picture",
    "expire_after",
    "force_update",
    "icon",
    "json_attributes_template",
    "json_attributes_topic",
    "name",
    "origin",
    "payload_available",
    "payload_not_available",
    "qos",
    "state_topic",
    "unique_id",
    "value_template",
};

// A key listed only here is a fault in a binary_sensor, so a unit or a state_class there is
// reported by check_keys.
static const NAMES_T SENSOR_KEYS = {
    "last_reset_value_template", "options", "state_class", "suggested_display_precision",
    "unit_of_measurement",
};

// The counterpart for binary sensors: payload_on in a sensor's config is a fault.
static const NAMES_T BINARY_SENSOR_KEYS = {"off_delay", "payload_off", "payload_on"};

// Required by Home Assistant (state_topic), and by us of every config.
static const char *const REQUIRED_KEYS[] = {"state_topic", "unique_id", "name",
                                            "device",      "origin",    "availability"};

// A class's units; "" where it takes none, "*" where any (a currency).
static const std::map<std::string, NAMES_T> SENSOR_CLASSES = {
    {"absolute_humidity", {"g/m³", "mg/m³"}},
    {"apparent_power", {"mVA", "VA"}},
    {"aqi", {""}},
    {"area", {"m²", "cm²", "km²", "mm²", "in²", "ft²", "yd²", "mi²", "ac", "ha"}},
    {"atmospheric_pressure", {"cbar", "bar", "hPa", "mmHg", "inHg", "kPa", "mbar", "Pa", "psi"}},
    {"battery", {"%"}},
    {"blood_glucose_concentration", {"mg/dL", "mmol/L"}},
    {"carbon_dioxide", {"ppm"}},
    {"carbon_monoxide", {"ppm"}},
    {"current", {"A", "mA"}},
    {"data_rate",
     {"bit/s", "kbit/s", "Mbit/s", "Gbit/s", "B/s", "kB/s", "MB/s", "GB/s", "KiB/s", "MiB/s",
      "GiB/s"}},
    {"data_size", {"bit", "kbit", "Mbit", "Gbit", "B",   "kB",  "MB",  "GB",  "TB",  "PB", "EB",
                   "ZB",  "YB",   "KiB",  "MiB",  "GiB", "TiB", "PiB", "EiB", "ZiB", "YiB"}},
    {"date", {""}},
    {"distance", {"km", "m", "cm", "mm", "mi", "nmi", "yd", "in"}},
    {"duration", {"d", "h", "min", "s", "ms", "µs"}},
    {"energy",
     {"J", "kJ", "MJ", "GJ", "mWh", "Wh", "kWh", "MWh", "GWh", "TWh", "cal", "kcal", "Mcal",
      "Gcal"}},
    {"energy_distance", {"kWh/100km", "Wh/km", "mi/kWh", "km/kWh"}},
    {"energy_storage",
     {"J", "kJ", "MJ", "GJ", "mWh", "Wh", "kWh", "MWh", "GWh", "TWh", "cal", "kcal", "Mcal",
      "Gcal"}},
    {"enum", {""}},
    {"frequency", {"Hz", "kHz", "MHz", "GHz"}},
    {"gas", {"L", "m³", "ft³", "CCF"}},
    {"humidity", {"%"}},
    {"illuminance", {"lx"}},
    {"irradiance", {"W/m²", "BTU/(h⋅ft²)"}},
    {"moisture", {"%"}},
    {"monetary", {"*"}},
    {"nitrogen_dioxide", {"µg/m³"}},
    {"nitrogen_monoxide", {"µg/m³"}},
    {"nitrous_oxide", {"µg/m³"}},
    {"ozone", {"µg/m³"}},
    {"ph", {""}},
    {"pm1", {"µg/m³"}},
    {"pm25", {"µg/m³"}},
    {"pm10", {"µg/m³"}},
    {"power_factor", {"", "%"}},
    {"power", {"mW", "W", "kW", "MW", "GW", "TW"}},
    {"precipitation", {"cm", "in", "mm"}},
    {"precipitation_intensity", {"in/d", "in/h", "mm/d", "mm/h"}},
    {"pressure", {"Pa", "kPa", "hPa", "bar", "cbar", "mbar", "mmHg", "inHg", "psi"}},
    {"reactive_energy", {"varh", "kvarh"}},
    {"reactive_power", {"var", "kvar"}},
    {"signal_strength", {"dB", "dBm"}},
    {"sound_pressure", {"dB", "dBA"}},
    {"speed", {"ft/s", "in/d", "in/h", "in/s", "km/h", "kn", "m/s", "mph", "mm/d", "mm/s"}},
    {"sulphur_dioxide", {"µg/m³"}},
    {"temperature", {"°C", "°F", "K"}},
    {"timestamp", {""}},
    {"volatile_organic_compounds", {"µg/m³", "mg/m³"}},
    {"volatile_organic_compounds_parts", {"ppm", "ppb"}},
    {"voltage", {"V", "mV", "µV", "kV", "MV"}},
    {"volume", {"L", "mL", "gal", "fl. oz.", "m³", "ft³", "CCF"}},
    {"volume_flow_rate", {"m³/h", "m³/s", "ft³/min", "L/h", "L/min", "L/s", "gal/min", "mL/s"}},
    {"volume_storage", {"L", "mL", "gal", "fl. oz.", "m³", "ft³", "CCF"}},
    {"water", {"L", "gal", "m³", "ft³", "CCF"}},
    {"weight", {"kg", "g", "mg", "µg", "oz", "lb", "st"}},
    {"wind_direction", {"°"}},
    {"wind_speed", {"Beaufort", "ft/s", "km/h", "kn", "m/s", "mph"}},
};

// Classes whose state is no number, and which take no state_class.
static const NAMES_T TEXT_CLASSES = {"date", "enum", "timestamp"};

// These take no units, so a plain set is enough where the sensors need a map.
static const NAMES_T BINARY_SENSOR_CLASSES = {
    "battery",
    "battery_charging",
    "carbon_monoxide",
    "cold",
    "connectivity",
    "door",
    "garage_door",
    "gas",
    "heat",
    "light",
    "lock",
    "moisture",
    "motion",
    "moving",
    "occupancy",
    "opening",
    "plug",
    "power",
    "presence",
    "problem",
    "running",
    "safety",
    "smoke",
    "sound",
    "tamper",
    "update",
    "vibration",
    "window",
};

static const NAMES_T STATE_CLASSES = {"measurement", "measurement_angle", "total",
                                      "total_increasing"};
static const NAMES_T ENTITY_CATEGORIES = {"diagnostic"};
static const NAMES_T AVAILABILITY_MODES = {"all", "any", "latest"};
// https://www.home-assistant.io/integrations/sensor.mqtt/ ("device"); the
// configuration URL as Home Assistant's cv.configuration_url takes it: a
// scheme that it knows and a host.
static const NAMES_T DEVICE_KEYS = {
    "configuration_url", "connections",    "hw_version", "identifiers",
    "manufacturer",      "model",          "model_id",   "name",
    "serial_number",     "suggested_area", "sw_version", "via_device",
};
// Keys of one entry in the availability list. The payload keys also stand in COMMON_KEYS, for a
// config that names them at its top level.
static const NAMES_T AVAILABILITY_KEYS = {"topic", "payload_available", "payload_not_available",
                                          "value_template"};

typedef rapidjson::Document DOCUMENT_T;
// Pointers to such values lead into the document that owns them and are good only while it lives
// unchanged.
typedef rapidjson::Value VALUE_T;
typedef std::vector<std::string> FAULTS_T;

// One config being checked, and what its faults are told with.
struct CHECK_T {
    // The struct owns only its two strings. The set, the identifiers, the config and the fault
    // list belong to discovery_faults and outlive each check.
    const RETAINED_T &retained;
    const NAMES_T &devices; // the identifiers of every device in the set
    std::string topic;
    std::string component;
    // An object whenever a check is built, as discovery_faults passes over the rest; member relies
    // on that.
    const VALUE_T *config;
    FAULTS_T *faults;

    // Only notes the fault. A caller that cannot go on has to return by itself, often as "return
    // check.fault(...)".
    void fault(const std::string &what) const {
        faults->push_back(topic + ": " + what);
    }
};

// The whole text must match and hold at least one character, so an empty level in a topic is no
// id.
static bool is_id(const std::string &text) {
    static const std::regex ID("[a-zA-Z0-9_-]+");
    return std::regex_match(text, ID);
}

static std::vector<std::string> split(const std::string &text, char separator) {
    // Starting with one empty part means that the result is never empty, and that empty parts are
    // kept: "a//b" gives "a", "" and "b".
    std::vector<std::string> parts(1);
    for (char c : text)
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    return parts;
}

// The value must be a JSON object, since RapidJSON's FindMember asserts that; callers test
// IsObject first where it is not yet known. A member that is there but null gives a pointer to the
// null value, not nullptr.
static const VALUE_T *member(const VALUE_T &object, const char *name) {
    auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

// A missing value, one of another type and an empty string all come out as "". Callers that must
// tell them apart look at the pointer.
static std::string text_of(const VALUE_T *value) {
    return value && value->IsString() ? value->GetString() : "";
}

// A string member, or a fault when it is there and is no string.
static const VALUE_T *string_member(const CHECK_T &check, const char *name) {
    // A missing member gives nullptr without a fault, one of the wrong type nullptr with a fault.
    // So a result that is not null can be read with GetString at once.
    const VALUE_T *value = member(*check.config, name);
    if (value && !value->IsString()) {
        check.fault(std::string(name) + " is no string");
        return nullptr;
    }
    return value;
}

// <prefix>/<component>/[<node_id>/]<object_id>/config; the component, or ""
// with a fault.
static std::string topic_component(const std::string &topic, const std::string &prefix,
                                   FAULTS_T *faults) {
    // The caller has made sure that the topic starts with the prefix and a slash. With prefix "p",
    // "p/sensor/node/volt/config" splits into four parts, and three are left without the last.
    // "p/config" leaves none and is reported below.
    std::vector<std::string> parts = split(topic.substr(prefix.size() + 1), '/');
    parts.pop_back(); // "config"
    bool ids = parts.size() == 3 || parts.size() == 2;
    // The count starts at 1 because the component in front is compared with the two known names
    // further down.
    for (size_t i = 1; ids && i < parts.size(); i++)
        ids = is_id(parts[i]);
    if (!ids) {
        faults->push_back(topic + ": not <prefix>/<component>/[<node_id>/]<object_id>/config "
                                  "with ids of [a-zA-Z0-9_-]");
        return "";
    }
    if (parts[0] != "sensor" && parts[0] != "binary_sensor") {
        faults->push_back(topic + ": component " + parts[0] + " is none whose schema is known");
        return "";
    }
    return parts[0];
}

static void check_keys(const CHECK_T &check) {
    const NAMES_T &own = check.component == "sensor" ? SENSOR_KEYS : BINARY_SENSOR_KEYS;
    for (auto &m : check.config->GetObject()) {
        std::string key = m.name.GetString();
        // Asked first, so that this key gets the hint to its successor rather than the general
        // message.
        if (key == "object_id")
            check.fault("object_id is deprecated: default_entity_id took its place");
        else if (!COMMON_KEYS.count(key) && !own.count(key))
            check.fault("key " + key + " is not one of " + check.component + "'s");
    }
    // Only presence counts here; the type and content of these members are left to the functions
    // that read them.
    for (const char *key : REQUIRED_KEYS)
        if (!member(*check.config, key)) check.fault(std::string("no ") + key);
}

// A topic that the config names: published, and without wildcards.
static const std::string *published(const CHECK_T &check, const char *what,
                                    const std::string &topic) {
    // In MQTT, + and # are wildcards for subscriptions and cannot stand in a topic that is
    // published to. Testing this first gives the more exact message.
    if (topic.empty() || topic.find_first_of("+#") != std::string::npos) {
        check.fault(std::string(what) + " \"" + topic + "\" is no topic to publish to");
        return nullptr;
    }
    auto found = check.retained.find(topic);
    if (found == check.retained.end()) {
        check.fault(std::string(what) + " " + topic + " is not published");
        return nullptr;
    }
    // Points into the retained set. An empty payload is still a result, while nullptr means that a
    // fault has been noted already.
    return &found->second;
}

static void check_device(const CHECK_T &check) {
    const VALUE_T *device = member(*check.config, "device");
    // check_keys has already reported a missing device, so this adds no second fault.
    if (!device) return;
    if (!device->IsObject()) return check.fault("device is no object");
    const VALUE_T *ids = member(*device, "identifiers");
    // The identifiers may be one string or a list that is not empty and holds only strings. An
    // empty list fails here, and ["a", 5] fails in the loop at its second element.
    bool named = ids && (ids->IsString() || (ids->IsArray() && !ids->Empty()));
    for (size_t i = 0; named && ids->IsArray() && i < ids->Size(); i++)
        named = (*ids)[(rapidjson::SizeType)i].IsString();
    if (!named) check.fault("device has no identifiers");
    // The member test has to come first, because RapidJSON's operator[] asserts that the name
    // exists.
    if (!member(*device, "name") || !(*device)["name"].IsString())
        check.fault("device has no name");
    const VALUE_T *via = member(*device, "via_device");
    // devices covers the whole set, so the device referred to may be described by a config that
    // comes later.
    if (via && !check.devices.count(text_of(via)))
        check.fault("via_device " + text_of(via) + " is no device of the set");
    for (auto &m : device->GetObject())
        if (!DEVICE_KEYS.count(m.name.GetString()))
            check.fault(std::string("device key ") + m.name.GetString() + " is unknown");
    // After the scheme at least one character of host is needed, to which a port may belong; a
    // path, query or fragment may follow, without white space. A third slash right after the
    // scheme's two leaves the host empty and fails.
    static const std::regex URL("(https?|homeassistant)://[^/?#\\s]+([/?#]\\S*)?");
    const VALUE_T *url = member(*device, "configuration_url");
    if (url && !std::regex_match(text_of(url), URL))
        check.fault("configuration_url " + text_of(url) + " is no http(s) URL");
}

static void check_origin(const CHECK_T &check) {
    const VALUE_T *origin = member(*check.config, "origin");
    // A missing origin is left to check_keys; one that is no object, or whose name is missing,
    // empty or no string, is reported here.
    if (origin && (!origin->IsObject() || text_of(member(*origin, "name")).empty()))
        check.fault("origin has no name");
}

// Unknown keys are reported without ending the check, whereas an entry without a usable topic ends
// it, as there is nothing to look up.
static void check_availability_entry(const CHECK_T &check, const VALUE_T &entry) {
    if (!entry.IsObject()) return check.fault("an availability entry is no object");
    for (auto &m : entry.GetObject())
        if (!AVAILABILITY_KEYS.count(m.name.GetString()))
            check.fault(std::string("availability key ") + m.name.GetString() + " is unknown");
    const VALUE_T *topic = member(entry, "topic");
    if (!topic || !topic->IsString()) return check.fault("an availability entry has no topic");
    const std::string *payload = published(check, "availability topic", topic->GetString());
    // Without payload keys of its own an entry means online and offline. With payload_available
    // "1" alone, a topic that holds "1" or "offline" passes and one that holds "online" is a
    // fault.
    std::string on =
        member(entry, "payload_available") ? text_of(member(entry, "payload_available")) : "online";
    std::string off = member(entry, "payload_not_available")
                          ? text_of(member(entry, "payload_not_available"))
                          : "offline";
    // payload is null when published has just reported the topic, and then this comparison would
    // have nothing to read.
    if (payload && *payload != on && *payload != off)
        check.fault("availability topic " + std::string(topic->GetString()) + " holds \"" +
                    *payload + "\", neither " + on + " nor " + off);
}

static void check_availability(const CHECK_T &check) {
    const VALUE_T *list = member(*check.config, "availability");
    // The list and the single topic are two ways to say the same thing, and a config may use only
    // one of them.
    if (list && member(*check.config, "availability_topic"))
        check.fault("availability and availability_topic together");
    // The loop below indexes the list, so anything but a filled array ends the check here. A
    // missing list does not: the loop is passed over and the mode is still looked at.
    if (list && (!list->IsArray() || list->Empty()))
        return check.fault("availability is no list of topics");
    for (size_t i = 0; list && i < list->Size(); i++)
        check_availability_entry(check, (*list)[(rapidjson::SizeType)i]);
    const VALUE_T *mode = string_member(check, "availability_mode");
    if (mode && !AVAILABILITY_MODES.count(mode->GetString()))
        check.fault(std::string("availability_mode ") + mode->GetString() + " is unknown");
}

// device_class with its unit, state_class, options and entity_category.
static void check_classes(const CHECK_T &check) {
    const VALUE_T *device_class = string_member(check, "device_class");
    const VALUE_T *unit = string_member(check, "unit_of_measurement");
    const VALUE_T *state_class = string_member(check, "state_class");
    const VALUE_T *options = member(*check.config, "options");
    // Stays "" without a device_class, which the comparisons with "enum" below then treat as any
    // other class.
    std::string name = text_of(device_class);
    if (check.component == "binary_sensor") {
        if (device_class && !BINARY_SENSOR_CLASSES.count(name))
            check.fault("binary_sensor device_class " + name + " is unknown");
    } else if (device_class) {
        // A missing unit counts as "", which only some classes list: power_factor passes without a
        // unit or with "%", while voltage without one is a fault. A "*" in the table lets any unit
        // pass. Without a device_class the unit is not looked up at all.
        auto found = SENSOR_CLASSES.find(name);
        std::string shown = unit ? unit->GetString() : "";
        if (found == SENSOR_CLASSES.end())
            check.fault("device_class " + name + " is unknown");
        else if (!found->second.count("*") && !found->second.count(shown))
            check.fault("device_class " + name + " takes no unit \"" + shown + "\"");
        // Independent of the unit, so a date with a unit and a state_class gets two faults.
        if (state_class && TEXT_CLASSES.count(name))
            check.fault("device_class " + name + " takes no state_class");
    }
    if (state_class && !STATE_CLASSES.count(state_class->GetString()))
        check.fault(std::string("state_class ") + state_class->GetString() + " is unknown");
    // This and the next test are two directions of one rule: options need the class enum, and enum
    // needs a filled list of options.
    if (options && (name != "enum" || state_class || unit))
        check.fault("options without device_class enum, or with a state_class or unit");
    if (name == "enum" && (!options || !options->IsArray() || options->Empty()))
        check.fault("device_class enum without its options");
    const VALUE_T *category = string_member(check, "entity_category");
    if (category && !ENTITY_CATEGORIES.count(category->GetString()))
        check.fault(std::string("entity_category ") + category->GetString() + " is not diagnostic");
    const VALUE_T *enabled = member(*check.config, "enabled_by_default");
    if (enabled && !enabled->IsBool()) check.fault("enabled_by_default is no true or false");
}

// The default entity id: <component>.<object>, the object of [a-z0-9_]
// without "_" at either end or twice in a row, as Home Assistant's are.
static void check_entity_id(const CHECK_T &check) {
    const VALUE_T *id = string_member(check, "default_entity_id");
    static const std::regex OBJECT("[a-z0-9]+(_[a-z0-9]+)*");
    std::string text = text_of(id), head = check.component + ".";
    // The order matters: a text shorter than the head already fails the comparison, so substr is
    // never asked for a position past its end, which would throw. "sensor.a_b" passes;
    // "sensor.a__b", "sensor._a" and "sensor." do not.
    if (id && (text.compare(0, head.size(), head) != 0 ||
               !std::regex_match(text.substr(head.size()), OBJECT)))
        check.fault("default_entity_id " + text + " is not " + head + "<a valid object id>");
}

// The -json fields that a template reads: value_json.NAME, value_json['NAME']
// and value_json["NAME"].
static NAMES_T template_fields(const std::string &text) {
    // One group for each of the three spellings, of which exactly one takes part in a match.
    static const std::regex FIELD("value_json(?:\\.([A-Za-z_][A-Za-z0-9_]*)|\\[\\s*'([^']*)'\\s*\\]"
                                  "|\\[\\s*\"([^\"]*)\"\\s*\\])");
    // A set, so a field that a template reads twice counts once; check_state depends on that when
    // it asks for a single field. "{{ value_json.PWR / 1000 }}" gives just PWR.
    NAMES_T fields;
    for (std::sregex_iterator at(text.begin(), text.end(), FIELD), end; at != end; ++at)
        for (size_t group = 1; group <= 3; group++)
            if ((*at)[group].matched) fields.insert((*at)[group].str());
    return fields;
}

// Looks at the form only, not at the ranges of month or hour. The offset is required:
// "2026-12-22T05:24:07+01:00" passes, and the same text without "+01:00" does not.
static bool is_iso_time(const VALUE_T &value) {
    static const std::regex ISO(
        "\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?([+-]\\d{2}:\\d{2}|Z)");
    return value.IsString() && std::regex_match(value.GetString(), ISO);
}

// Without a list of options, or for a value that is no string, the loop does not run and the
// answer is false.
static bool is_option(const VALUE_T &value, const VALUE_T *options) {
    for (size_t i = 0; value.IsString() && options && options->IsArray() && i < options->Size();
         i++)
        if (text_of(&(*options)[(rapidjson::SizeType)i]) == value.GetString()) return true;
    return false;
}

// The value that the entity shows, as its class wants it: Home Assistant
// expects a number of a sensor with a state_class, a unit or a class other
// than date, enum and timestamp.
static void check_value(const CHECK_T &check, const std::string &field, const VALUE_T &value) {
    // A null is accepted for every class and component.
    if (value.IsNull()) return;
    // A binary sensor whose template compares nothing takes its field's
    // truth: a text "false" would read on.
    std::string template_text = text_of(member(*check.config, "value_template"));
    // A template that is just {{ value_json.X }} thus needs a JSON true or false in X, while one
    // that compares with == may read a field of any type.
    if (check.component == "binary_sensor" && template_text.find("==") == std::string::npos &&
        !value.IsBool())
        check.fault(field + " is no true or false, as a binary sensor's flag wants");
    if (check.component != "sensor") return;
    std::string name = text_of(member(*check.config, "device_class"));
    // Any one of the three makes the entity numeric. A sensor with none of them may show any text.
    bool numeric = member(*check.config, "state_class") ||
                   member(*check.config, "unit_of_measurement") ||
                   (!name.empty() && !TEXT_CLASSES.count(name));
    // timestamp and enum come before the numeric test, so a value gets one message at most, and
    // the one that fits its class. The field is judged as it stands in the state, before the
    // template's arithmetic: for a voltage, 3000 passes and "3000" is a fault.
    if (name == "timestamp" && !is_iso_time(value))
        check.fault(field + " is no ISO 8601 time with its offset");
    else if (name == "enum" && !is_option(value, member(*check.config, "options")))
        check.fault(field + " holds a value that is none of the options");
    else if (numeric && !value.IsNumber())
        check.fault(field + " is no number, as " + name + " wants");
}

static void check_state(const CHECK_T &check) {
    const VALUE_T *topic = string_member(check, "state_topic");
    const std::string *payload = topic ? published(check, "state_topic", topic->GetString()) : 0;
    const VALUE_T *attributes = string_member(check, "json_attributes_topic");
    // Called only for the fault it may note; what the attributes topic holds is not looked into.
    if (attributes) published(check, "json_attributes_topic", attributes->GetString());
    const VALUE_T *value_template = string_member(check, "value_template");
    NAMES_T fields = template_fields(text_of(value_template));
    // Without a template that reads JSON fields the state may be any text, so it is not parsed.
    if (!payload || fields.empty()) return;
    DOCUMENT_T state;
    if (state.Parse(payload->c_str()).HasParseError() || !state.IsObject())
        return check.fault("value_template reads JSON, but its state is no JSON object");
    // Each field named must exist. Its type is checked only when it is the sole one, because with
    // several it is not clear which of them the entity shows.
    for (const std::string &field : fields) {
        const VALUE_T *value = member(state, field.c_str());
        if (!value)
            check.fault("value_template names " + field + ", which its state does not hold");
        else if (fields.size() == 1)
            check_value(check, field, *value);
    }
}

// The identifiers of every device that a config of the set describes.
static NAMES_T device_ids(const std::vector<std::pair<std::string, DOCUMENT_T>> &configs) {
    NAMES_T ids;
    for (auto &config : configs) {
        // A config that did not parse is still in the list, as a value that is no object, and is
        // passed over here.
        const VALUE_T *device = config.second.IsObject() ? member(config.second, "device") : 0;
        const VALUE_T *list = device && device->IsObject() ? member(*device, "identifiers") : 0;
        if (list && list->IsString()) ids.insert(list->GetString());
        for (size_t i = 0; list && list->IsArray() && i < list->Size(); i++)
            ids.insert(text_of(&(*list)[(rapidjson::SizeType)i]));
    }
    return ids;
}

static bool is_config_topic(const std::string &topic, const std::string &prefix) {
    static const std::string END = "/config";
    // The slash is part of the comparison, so with prefix "ha" a topic under "hab/" does not
    // count. The length is tested before the subtraction, which would wrap round for a topic
    // shorter than the ending.
    return topic.compare(0, prefix.size() + 1, prefix + "/") == 0 && topic.size() > END.size() &&
           topic.compare(topic.size() - END.size(), END.size(), END) == 0;
}

std::vector<std::string> discovery_faults(const RETAINED_T &retained, const std::string &prefix) {
    FAULTS_T faults;
    std::vector<std::pair<std::string, DOCUMENT_T>> configs;
    for (auto &message : retained) {
        // An empty payload deletes the entity: it is no config.
        if (!is_config_topic(message.first, prefix) || message.second.empty()) continue;
        // Kept even when the parse below fails; both later passes skip what is no object.
        configs.emplace_back(message.first, DOCUMENT_T());
        // Good only until the next emplace_back, which may move the elements.
        DOCUMENT_T &config = configs.back().second;
        if (config.Parse(message.second.c_str()).HasParseError() || !config.IsObject())
            faults.push_back(message.first + ": the payload is no JSON object");
    }
    // Must wait until all configs are parsed and come before the first check, so that via_device
    // is compared with the full set.
    NAMES_T devices = device_ids(configs);
    std::map<std::string, std::string> unique_ids; // to the topic of its config
    for (auto &entry : configs) {
        if (!entry.second.IsObject()) continue;
        std::string component = topic_component(entry.first, prefix, &faults);
        // The component chooses the tables, so a config with a faulty topic gets that one fault
        // and no further checks.
        if (component.empty()) continue;
        CHECK_T check = {retained, devices, entry.first, component, &entry.second, &faults};
        check_keys(check);
        check_classes(check);
        check_entity_id(check);
        check_device(check);
        check_origin(check);
        check_availability(check);
        check_state(check);
        const VALUE_T *unique_id = string_member(check, "unique_id");
        if (!unique_id) continue;
        // emplace leaves an existing entry as it is and returns it. A second config with the same
        // id, whichever its component, is therefore reported with the first one's topic, and so is
        // a third.
        auto taken = unique_ids.emplace(unique_id->GetString(), entry.first);
        if (!taken.second)
            check.fault(std::string("unique_id ") + unique_id->GetString() + " is also " +
                        taken.first->second + "'s");
    }
    return faults;
}
