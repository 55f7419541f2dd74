/*
 * Turns the arguments into SENDERS_OPTIONS_T in one pass over argv, driven by a table that also
 * yields the usage text. An argument that begins with a dash is looked up there, and its kind
 * decides whether the loop settles it as a flag or set_value checks and stores the argument after
 * it. The strings that set_value stores itself are pointers into argv, so they must outlive the
 * options. The first faulty argument ends the pass and leaves the options half filled.
 */
#include "tools/senders/options.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <iterator>

#include "text/number.h"
#include "text/output.h"
#include "tools/senders/out/discovery.h"
#include "tools/senders/out/http.h"

// A new kind needs a row in the table and either a branch in the loop of parse_senders_options,
// when it takes no value, or a case in set_value.
enum OPTION_KIND {
    OPTION_FORM,
    OPTION_SILENT,
    OPTION_SENDERS_FILE,
    OPTION_BURST,
    OPTION_LOW,
    OPTION_WEAK,
    OPTION_SHELL,
    OPTION_SHELL_TIMEOUT,
    OPTION_HTML,
    OPTION_STATE,
    OPTION_PROM,
    OPTION_ONLY,
    OPTION_MQTT,
    OPTION_LINK, // an option of the link, as every program with MQTT has it
    OPTION_PREFIX,
    OPTION_NO_DISCOVERY,
    OPTION_WIDE,
    OPTION_AFTER,
    OPTION_SUBSCRIBE,
    OPTION_TOPIC,
    OPTION_HTTP,
    OPTION_HTTP_TOKEN,
};

// The first and last are seconds, 8640000 (100 days) and one day; MAX_AFTER counts packets.
// MAX_SILENT bounds -burst too.
enum { MAX_SILENT = 100 * 86400, MAX_AFTER = 1000000, MAX_SHELL_TIMEOUT = 86400 };

static const char DEFAULT_PREFIX[] = "homeassistant";

// The usage text is made from this table, so that it names every option.
static const struct {
    const char *name;
    // Rows may share a kind: those of OPTION_LINK are told apart by name, those of OPTION_FORM by
    // form.
    OPTION_KIND kind;
    SENDERS_FORM form; // of an OPTION_FORM
    const char *value; // what follows the name in the usage text
    const char *help;
} SENDERS_OPTION_NAMES[] = {
    {"silent", OPTION_SILENT, TABLE_FORM, "seconds",
     "silent when not heard for longer. (*its own rhythm, 60s at least)"},
    {"senders-file", OPTION_SENDERS_FILE, TABLE_FORM, "path",
     "each sender's name, place, own limits, retired."},
    {"burst", OPTION_BURST, TABLE_FORM, "seconds",
     "packets this close are one transmission. (*5s)"},
    {"low", OPTION_LOW, TABLE_FORM, "mV", "low when its last PWR is below. (*2200)"},
    {"weak", OPTION_WEAK, TABLE_FORM, "dBm",
     "weak when its last 16 packets' mean link is below. (*-90)"},
    {"wide", OPTION_WIDE, TABLE_FORM, "", "the table with every value, wider than 80 columns."},
    {"csv", OPTION_FORM, CSV_FORM, "", "CSV with a header row."},
    {"json", OPTION_FORM, JSON_FORM, "", "one JSON object a sender, then the totals."},
    {"live", OPTION_FORM, LIVE_FORM, "", "a full-screen table, redrawn every second."},
    {"html", OPTION_HTML, HTML_FORM, "path", "a report with charts into the HTML file path."},
    {"shell", OPTION_SHELL, TABLE_FORM, "command",
     "execute command when a sender turns silent, back, low, weak or ok, or battery."},
    {"shell-timeout", OPTION_SHELL_TIMEOUT, TABLE_FORM, "seconds",
     "end a command that runs for longer. (*60)"},
    {"state", OPTION_STATE, TABLE_FORM, "path", "keep the senders in file path across runs."},
    {"prom", OPTION_PROM, TABLE_FORM, "path",
     "the senders for Prometheus in file path, every 10s."},
    {"only", OPTION_ONLY, TABLE_FORM, "RID,...", "take only these senders, in every form."},
    {"mqtt", OPTION_MQTT, TABLE_FORM, "URL",
     "publish every sender to mqtt[s]://[user@]host[:port]."},
    {"mqtt-ca", OPTION_LINK, TABLE_FORM, "path", "the CA of an mqtts:// broker. (*system's)"},
    {"mqtt-password-file", OPTION_LINK, TABLE_FORM, "path",
     "the password. (*QUELLBEAM_MQTT_PASSWORD)"},
    {"node", OPTION_LINK, TABLE_FORM, "name", "this receiver in topics. (*host name)"},
    {"discovery-prefix", OPTION_PREFIX, TABLE_FORM, "prefix",
     "of Home Assistant's discovery, no + or #. (*homeassistant)"},
    {"no-discovery", OPTION_NO_DISCOVERY, TABLE_FORM, "", "no Home Assistant discovery."},
    {"mqtt-after", OPTION_AFTER, TABLE_FORM, "n", "a sender in MQTT from its n-th packet. (*1)"},
    {"subscribe", OPTION_SUBSCRIBE, TABLE_FORM, "URL",
     "read the records of mqtt[s]://[user@]host[:port]."},
    {"topic", OPTION_TOPIC, TABLE_FORM, "topic", "the topic of -subscribe. (*quellbeam/+/packet)"},
    {"http", OPTION_HTTP, TABLE_FORM, "[address:]port",
     "serve a live page of the senders. (*address 127.0.0.1)"},
    {"http-token", OPTION_HTTP_TOKEN, TABLE_FORM, "path",
     "the secret that each request to -http must carry."},
};

// The whole name must match. A bare "-" arrives as an empty name, matches no row and gives -1.
static int find_option(const char *name) {
    for (size_t i = 0; i < std::size(SENDERS_OPTION_NAMES); i++)
        if (strcmp(name, SENDERS_OPTION_NAMES[i].name) == 0) return (int)i;
    return -1;
}

// RIDs in hex digits, one to eight each, parted by commas.
static bool parse_only(ONLY_T *only, const char *value) {
    only->count = 0;
    // The step rid++ passes the comma. For "1A2B,3", digits is 4, 0x1A2B is stored and rid rests
    // on the comma; the next round starts at "3", stores it and ends at the terminator.
    for (const char *rid = value;; rid++) {
        size_t digits = strspn(rid, "0123456789abcdefABCDEF");
        // No digits means an empty value, a doubled or trailing comma, or a foreign character.
        // Eight hex digits just fill 32 bits, so the cast below loses nothing. A full list refuses
        // one more RID rather than dropping it, and duplicates take a place each.
        if (digits == 0 || digits > 8 || (rid[digits] && rid[digits] != ',') ||
            only->count == MAX_ONLY)
            return false;
        only->rids[only->count++] = (uint32_t)strtoul(rid, NULL, 16);
        rid += digits;
        if (!*rid) return true;
    }
}

// Only a check: the parsed parts and the reason for a refusal are dropped, and the options keep
// the URL as typed.
static bool parse_url(const char *value) {
    MQTT_URL_T url;
    char why[256];
    return mqtt_parse_url(value, &url, why, sizeof why);
}

// A dBm that the receiver can report: a minus sign and digits.
static bool to_dbm(const char *value, int32_t *dbm) {
    int64_t number;
    // The digits are read as a positive magnitude, so the bounds swap: the highest dBm gives the
    // least number and DBM_LOWEST the greatest. "-90" is read as 90 and stored as -90.
    if (value[0] != '-' ||
        !to_number(value + 1, -(DBM_LOWEST + DBM_COUNT - 1), -DBM_LOWEST, &number))
        return false;
    *dbm = (int32_t)-number;
    return true;
}

// Most strings are assigned before they are checked, so after false a field may hold a refused
// value; the caller then gives up the whole command line.
static bool set_value(SENDERS_OPTIONS_T *options, const char *name, OPTION_KIND kind,
                      const char *value) {
    int64_t number;
    switch (kind) {
    case OPTION_ONLY:
        return parse_only(&options->only, value);
    case OPTION_MQTT:
        options->mqtt = value;
        return parse_url(value);
    case OPTION_LINK:
        return take_mqtt_option(&options->link, name, value);
    case OPTION_PREFIX:
        options->discovery_prefix = value;
        return mqtt_topic_valid(value, DISCOVERY_PREFIX_SIZE);
    case OPTION_AFTER:
        return to_number(value, 1, MAX_AFTER, &options->mqtt_after);
    case OPTION_SUBSCRIBE:
        options->subscribe = value;
        return parse_url(value);
    case OPTION_TOPIC:
        options->topic = value;
        return value[0] != '\0';
    case OPTION_HTTP:
        options->http = value;
        return value[0] != '\0';
    case OPTION_HTTP_TOKEN:
        options->http_token = value;
        return value[0] != '\0';
    case OPTION_SILENT:
        return to_number(value, 1, MAX_SILENT, &options->limits.silent);
    case OPTION_SENDERS_FILE:
        options->senders_file = value;
        return value[0] != '\0';
    case OPTION_BURST:
        return to_number(value, 0, MAX_SILENT, &options->limits.burst);
    case OPTION_LOW:
        if (!to_number(value, 0, UINT16_MAX, &number)) return false;
        options->limits.low_mv = (int32_t)number;
        return true;
    case OPTION_WEAK:
        return to_dbm(value, &options->limits.weak_dbm);
    case OPTION_SHELL:
        options->shell = value;
        return true;
    case OPTION_SHELL_TIMEOUT:
        return to_number(value, 1, MAX_SHELL_TIMEOUT, &options->shell_timeout);
    case OPTION_STATE:
        options->state = value;
        return value[0] != '\0';
    case OPTION_PROM:
        options->prom = value;
        return value[0] != '\0';
    case OPTION_HTML:
        // The form is set here, not from the table's row. A later -csv changes the form again but
        // leaves html set.
        options->form = HTML_FORM;
        options->html = value;
        return true;
    // The loop in parse_senders_options settles these before it asks for a value. They are named,
    // without a default, so that a compiler's switch warning can point out a forgotten kind.
    case OPTION_FORM:
    case OPTION_NO_DISCOVERY:
    case OPTION_WIDE:
        break;
    }
    return false;
}

bool parse_senders_options(SENDERS_OPTIONS_T *options, int argc, char **argv) {
    // Defaults come before the first argument is read, so an absent option needs no handling
    // later. The RIDs of only need none, as their count is 0.
    options->form = TABLE_FORM;
    options->limits = DEFAULT_LIMITS;
    options->shell = NULL;
    options->shell_timeout = DEFAULT_SHELL_TIMEOUT;
    options->html = NULL;
    options->state = NULL;
    options->senders_file = NULL;
    options->prom = NULL;
    options->files = argv + 1;
    options->file_count = 0;
    options->only.count = 0;
    options->mqtt = NULL;
    options->subscribe = NULL;
    options->topic = NULL;
    options->link = MQTT_OPTIONS_T{};
    options->discovery_prefix = DEFAULT_PREFIX;
    options->discovery = true;
    options->mqtt_after = 1;
    options->wide = false;
    options->http = NULL;
    options->http_token = NULL;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] != '-') {
            // File names are packed into argv itself. With "-low 2300 a.txt -wide b.txt", a.txt
            // moves from argv[3] to argv[1] and b.txt from argv[5] to argv[2]. The slot written is
            // never beyond i, so no unread argument is lost, and values already stored keep their
            // own pointers.
            options->files[options->file_count++] = argv[i];
            continue;
        }
        int option = find_option(argv[i] + 1);
        if (option < 0) return false;
        OPTION_KIND kind = SENDERS_OPTION_NAMES[option].kind;
        if (kind == OPTION_FORM) {
            options->form = SENDERS_OPTION_NAMES[option].form;
            continue;
        }
        if (kind == OPTION_NO_DISCOVERY) {
            options->discovery = false;
            continue;
        }
        if (kind == OPTION_WIDE) {
            options->wide = true;
            continue;
        }
        // The test against argc comes first, as argv[argc] is NULL. The next argument is taken
        // whatever it begins with, which lets "-weak -90" work; it also means that an option's
        // name in that place is taken as the value.
        if (i + 1 >= argc || !set_value(options, argv[i] + 1, kind, argv[i + 1])) return false;
        i++;
    }
    // Tested after the loop, since -subscribe and the files may come in either order.
    return !(options->subscribe && options->file_count > 0);
}

// Writes in pieces through output_put and leaves the flush to the caller. The options appear in
// the order of the table's rows, and sizeof - 1 keeps each array's terminating zero out of the
// text.
void print_senders_usage(void) {
    static const char HEAD[] = "QuellBeam Senders, Version 1.0\n"
                               "Copyright (c) 2026 the quellbeam developers\n";
    static const char USAGE[] = "\n"
                                "Usage: quellbeam-senders [options] [capture-file ...]\n"
                                "\n";
    output_put(HEAD, sizeof HEAD - 1);
    output_put(HTTP_NOTICE, strlen(HTTP_NOTICE));
    output_put(USAGE, sizeof USAGE - 1);
    for (size_t i = 0; i < std::size(SENDERS_OPTION_NAMES); i++) {
        output_option(i, SENDERS_OPTION_NAMES[i].name, SENDERS_OPTION_NAMES[i].value,
                      SENDERS_OPTION_NAMES[i].help);
        output_put("\n", 1);
    }
    static const char TAIL[] =
        "\n"
        "  Reads the monitor's console output or quellbeam-decode's JSON lines from the\n"
        "  files, or from standard input when none is named, or the records of the\n"
        "  receivers that quellbeam-decode -mqtt publishes with -subscribe (until\n"
        "  Ctrl-C), and shows every sender: a table at the end of the input, or -live\n"
        "  while it streams. -html needs files, which it reads twice. -mqtt publishes\n"
        "  each sender's state and availability, with Home Assistant's discovery,\n"
        "  while the input streams, or the state at the end of the files.\n"
        "\n";
    output_put(TAIL, sizeof TAIL - 1);
}
