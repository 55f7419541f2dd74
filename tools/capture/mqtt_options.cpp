/*
 * Gathers a link's options as pointers to the caller's texts, then turns them into what mqtt_open
 * needs, with the URL parsed before the password is read.
 */
#include "tools/capture/mqtt_options.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"

// Only the pointer is kept, so value must outlive the options and the link; an option given twice
// keeps its last value.
bool take_mqtt_option(MQTT_OPTIONS_T *options, const char *name, const char *value) {
    if (strcmp(name, "mqtt-ca") == 0)
        options->ca_file = value;
    else if (strcmp(name, "mqtt-password-file") == 0)
        options->password_file = value;
    else if (strcmp(name, "node") == 0)
        options->node = value;
    else
        return false;
    return true;
}

// Topics and ids take only these, in every broker and in Home Assistant.
static bool fits_topic(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

void node_name(const MQTT_OPTIONS_T *options, char *node, size_t size) {
    char host[256] = "";
    const char *given = options->node;
    if (!given) given = host_name(host, sizeof host) ? host : "";
    size_t length = 0;
    // The bound leaves room for the zero, and dropped characters use none: with size 4, "a.bcd"
    // gives "abc". A size of 0 is not allowed.
    for (; *given && length + 1 < size; given++)
        if (fits_topic(*given)) node[length++] = *given;
    node[length] = '\0';
    if (length == 0) (void)snprintf(node, size, "quellbeam");
}

// The settings point into password, which must therefore live as long as the link.
bool mqtt_settings(const MQTT_OPTIONS_T *options, const char *program, const char *url,
                   MQTT_SETTINGS_T *settings, char *password, size_t password_size) {
    // This clears the callbacks, will and context too, so a caller sets those after this call.
    memset(settings, 0, sizeof *settings);
    settings->program = program;
    char why[256];
    if (!mqtt_parse_url(url, &settings->url, why, sizeof why)) {
        (void)fprintf(stderr, "%s: %s: %s\n", program, url, why);
        return false;
    }
    if (!mqtt_read_password(options->password_file, password, password_size, why, sizeof why)) {
        (void)fprintf(stderr, "%s: the MQTT password: %s\n", program, why);
        return false;
    }
    settings->password = password[0] ? password : NULL;
    settings->ca_file = options->ca_file;
    return true;
}
