// A strict check of Home Assistant discovery configs among the retained
// messages of a broker, as Home Assistant's documentation has them, for the
// tests to print every fault that it finds.
//
// Each config at <prefix>/<component>/[<node_id>/]<object_id>/config is
// checked for: the form and characters of its topic and a component whose
// schema is known here (sensor, binary_sensor); its keys, each one of the
// component's documented keys, and those that it requires; device_class
// with a unit that the class allows, state_class, entity_category and
// options by their allowed values; a unique_id that no other config has; a
// device with identifiers and only a device's keys, whose via_device is a
// device of the set and whose configuration_url is a URL; origin with its
// name; availability, each entry's topic and the mode; every topic
// that it names published in the set (availability topics with one of their
// payloads); and a value_template that names only fields of the JSON object
// of its state topic, whose values fit the entity (numbers for a numeric
// one, an ISO 8601 time with its offset for a timestamp, one of the options
// for an enum, or null).
#pragma once

#include <map>
#include <string>
#include <vector>

typedef std::map<std::string, std::string> RETAINED_T; // topic to payload

// discovery_faults - every fault of the configs under prefix among
//                    retained, each as "<topic>: <what is wrong>"; empty
//                    when every config is right, and when there is none
std::vector<std::string> discovery_faults(const RETAINED_T &retained,
                                          const std::string &prefix = "homeassistant");
