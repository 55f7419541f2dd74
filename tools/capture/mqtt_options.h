// The options of an MQTT link, the same in every program that has one:
//   -mqtt-ca file             the CA that an mqtts:// broker's certificate
//                             is checked against, for the system's store
//   -mqtt-password-file file  the password, on its first line; without it
//                             the environment's QUELLBEAM_MQTT_PASSWORD
//   -node name                this receiver's name in topics and ids; the
//                             host name by default
// The password is never an option's value, so that ps does not show it.
#pragma once

#include <stddef.h>

#include "tools/capture/mqtt.h"

enum { NODE_SIZE = 64 };

struct MQTT_OPTIONS_T {
    const char *ca_file;       // NULL for the system's store
    const char *password_file; // NULL for the environment's
    const char *node;          // NULL for the host name
};

// take_mqtt_option - takes the option name (without its "-") with value;
//                    false when name is no option of a link
// node_name        - the node of options, or the host name, with every
//                    character but [a-zA-Z0-9_-] left out; "quellbeam" when
//                    nothing is left
// mqtt_settings    - the settings of a link to url by options, the password
//                    read into password; false, said on standard error
//                    after program's name, when the URL is faulty or the
//                    password file cannot be read
bool take_mqtt_option(MQTT_OPTIONS_T *options, const char *name, const char *value);
void node_name(const MQTT_OPTIONS_T *options, char *node, size_t size);
bool mqtt_settings(const MQTT_OPTIONS_T *options, const char *program, const char *url,
                   MQTT_SETTINGS_T *settings, char *password, size_t password_size);
