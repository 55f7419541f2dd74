// The options of an MQTT link, the same in every program that has one:
//   -mqtt-ca file             the CA that an mqtts:// broker's certificate
//                             is checked against, for the system's store
//   -mqtt-password-file file  the password, on its first line; without it
//                             the environment's QUELLBEAM_MQTT_PASSWORD
//   -node name                this receiver's name in topics and ids; the
//                             host name by default
// The password is never an option's value, so that ps does not show it.
// Also the URL of a link, mqtt://[user@]host[:port] or mqtts://..., and
// where its password is read from.
#pragma once

#include <stddef.h>

#include "tools/capture/mqtt.h"

enum { NODE_SIZE = 64 };

struct MQTT_OPTIONS_T {
    const char *ca_file;       // NULL for the system's store
    const char *password_file; // NULL for the environment's
    const char *node;          // NULL for the host name
};

// mqtt_parse_url     - the URL of text into url; false with the reason in why
// mqtt_read_password - the password of the environment's
//                      QUELLBEAM_MQTT_PASSWORD, or of the first line of
//                      file where file is not NULL (which then wins), and
//                      takes the variable out of the environment; true
//                      with an empty password when neither gives one; false
//                      with the reason in why when file cannot be read
// take_mqtt_option   - takes the option name (without its "-") with value;
//                      false when name is no option of a link
// node_name          - the node of options, or the host name, with every
//                      character but [a-zA-Z0-9_-] left out; "quellbeam"
//                      when nothing is left
// mqtt_settings      - the settings of a link to url by options, the
//                      password read into password, the client id
//                      "<role>-<node>"; false, said (say.h) after program's
//                      name, when the URL is faulty or the password file
//                      cannot be read. The roles of the programs differ
//                      before their node, so that no link of one node takes
//                      another's session: "quellbeam-senders" (-mqtt),
//                      "quellbeam-subscribe" (-subscribe), "quellbeam-decode"
// mqtt_topic_valid   - true when text can be published to, as a topic or
//                      the beginning of one: not empty, no wildcard (+, #),
//                      shorter than size
bool mqtt_parse_url(const char *text, MQTT_URL_T *url, char *why, size_t size);
bool mqtt_read_password(const char *file, char *password, size_t size, char *why, size_t why_size);
bool take_mqtt_option(MQTT_OPTIONS_T *options, const char *name, const char *value);
void node_name(const MQTT_OPTIONS_T *options, char *node, size_t size);
bool mqtt_settings(const MQTT_OPTIONS_T *options, const char *program, const char *role,
                   const char *url, MQTT_SETTINGS_T *settings, char *password,
                   size_t password_size);
bool mqtt_topic_valid(const char *text, size_t size);
