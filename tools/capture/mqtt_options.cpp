/*
 * Turns a program's MQTT options, a broker URL and a password from a file or the environment into
 * the settings that mqtt_open takes. mqtt_settings is the path through it: it parses the URL,
 * reads the password, then makes the client id from the role and the node name, and stops at the
 * first step that fails. The parsers and the password reader put their reason into the caller's
 * buffer, and mqtt_settings says it once. The settings point to the program name, the CA file and
 * the caller's password buffer, so these must outlive the link.
 */
#include "tools/capture/mqtt_options.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"
#include "tools/capture/say.h"

// Keeps the pointer to value, not a copy, so the text must live as long as the options. False
// means that the name is none of these, and nothing has changed.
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

// Characters that do not fit are dropped, not replaced: "pi.local" becomes "pilocal". A given name
// that loses all of them falls back to "quellbeam", not to the host name. size must be at least 1.
void node_name(const MQTT_OPTIONS_T *options, char *node, size_t size) {
    char host[256] = "";
    const char *given = options->node;
    if (!given) given = host_name(host, sizeof host) ? host : "";
    size_t length = 0;
    for (; *given && length + 1 < size; given++)
        if (fits_topic(*given)) node[length++] = *given;
    node[length] = '\0';
    if (length == 0) (void)snprintf(node, size, "quellbeam");
}

static const char PASSWORD_VARIABLE[] = "QUELLBEAM_MQTT_PASSWORD";

// A URL's scheme and what it means.
struct SCHEME_T {
    const char *prefix;
    bool tls;
    int port;
};

static const SCHEME_T SCHEMES[] = {{"mqtt://", false, 1883}, {"mqtts://", true, 8883}};

// The result is always false, so that a parser can give its reason and return in one statement.
static bool fail(char *why, size_t size, const char *reason) {
    (void)snprintf(why, size, "%s", reason);
    return false;
}

// host, [v6-address] or host:port, then nothing or "/".
static bool parse_address(const char *text, MQTT_URL_T *url, char *why, size_t size) {
    const char *end = text;
    if (*text == '[') {
        // The brackets are needed because an IPv6 address has colons of its own: "[::1]:1884"
        // gives the host "::1" and the port 1884.
        end = strchr(text, ']');
        if (!end) return fail(why, size, "an IPv6 address without its \"]\"");
        text++;
    } else {
        end = text + strcspn(text, ":/");
    }
    size_t length = (size_t)(end - text);
    if (length == 0) return fail(why, size, "no host");
    if (length >= sizeof url->host) return fail(why, size, "a host name too long");
    memcpy(url->host, text, length);
    url->host[length] = '\0';
    if (*end == ']') end++;
    if (*end == ':') {
        char *after;
        // strtol sets errno on overflow but does not clear it, so an older error would otherwise
        // refuse a good port.
        errno = 0;
        long port = strtol(end + 1, &after, 10);
        if (after == end + 1 || errno || port < 1 || port > 65535 || (*after && *after != '/'))
            return fail(why, size, "a port that is no number from 1 to 65535");
        url->port = (int)port;
        end = after;
    }
    if (*end == '/') end++;
    if (*end) return fail(why, size, "a path after the address, which MQTT has no use for");
    return true;
}

bool mqtt_parse_url(const char *text, MQTT_URL_T *url, char *why, size_t size) {
    memset(url, 0, sizeof *url);
    const SCHEME_T *scheme = NULL;
    for (const SCHEME_T &known : SCHEMES)
        if (strncmp(text, known.prefix, strlen(known.prefix)) == 0) scheme = &known;
    if (!scheme) return fail(why, size, "not mqtt://[user@]host[:port] or mqtts://...");
    url->tls = scheme->tls;
    url->port = scheme->port;
    text += strlen(scheme->prefix);
    const char *at = strchr(text, '@');
    if (at) {
        size_t length = (size_t)(at - text);
        // Only a colon before the "@" means a password; one after it belongs to the port or the
        // address.
        if (memchr(text, ':', length))
            return fail(why, size,
                        "a password in the URL, where ps shows it: give it in "
                        "QUELLBEAM_MQTT_PASSWORD or -mqtt-password-file");
        if (length == 0 || length >= sizeof url->user)
            return fail(why, size, "no user before \"@\"");
        memcpy(url->user, text, length);
        url->user[length] = '\0';
        text = at + 1;
    }
    return parse_address(text, url, why, size);
}

bool mqtt_read_password(const char *file, char *password, size_t size, char *why, size_t why_size) {
    password[0] = '\0';
    if (!file) {
        // Kept here only: the commands that the program runs (-shell) have
        // no business with it.
        const char *given = getenv(PASSWORD_VARIABLE);
        if (given) (void)snprintf(password, size, "%s", given);
        forget_variable(PASSWORD_VARIABLE);
        return true;
    }
    FILE *stream = fopen(file, "rb");
    if (!stream) {
        (void)snprintf(why, why_size, "open(\"%s\"): %s", file, strerror(errno));
        return false;
    }
    // fgets also returns NULL for an empty file, which is no error but an empty password; ferror
    // tells the two apart.
    bool read = fgets(password, (int)size, stream) != NULL || !ferror(stream);
    if (!read) (void)snprintf(why, why_size, "read(\"%s\"): %s", file, strerror(errno));
    (void)fclose(stream); // only read from
    // Only the first line counts, without its LF or CR LF.
    password[strcspn(password, "\r\n")] = '\0';
    if (!read) password[0] = '\0';
    return read;
}

bool mqtt_settings(const MQTT_OPTIONS_T *options, const char *program, const char *role,
                   const char *url, MQTT_SETTINGS_T *settings, char *password,
                   size_t password_size) {
    memset(settings, 0, sizeof *settings);
    settings->program = program;
    char why[256];
    if (!mqtt_parse_url(url, &settings->url, why, sizeof why)) {
        say("%s: %s: %s", program, url, why);
        return false;
    }
    if (!mqtt_read_password(options->password_file, password, password_size, why, sizeof why)) {
        say("%s: the MQTT password: %s", program, why);
        return false;
    }
    settings->password = password[0] ? password : NULL;
    settings->ca_file = options->ca_file;
    char node[NODE_SIZE];
    node_name(options, node, sizeof node);
    (void)snprintf(settings->client_id, sizeof settings->client_id, "%s-%s", role, node);
    return true;
}

bool mqtt_topic_valid(const char *text, size_t size) {
    // "+" and "#" are MQTT's wildcards, which a topic to publish to cannot contain. The length
    // stays below size to leave room for the terminator.
    return text[0] && strlen(text) < size && !strpbrk(text, "+#");
}
