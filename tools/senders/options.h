// The command line of quellbeam-senders: [options] [capture-file ...].
//
// Options and file names come in any order, and a later option overrides an
// earlier one. -silent, -senders-file, -burst, -low, -shell, -shell-timeout, -html, -state, -prom and the MQTT options but
// -no-discovery take the next argument as their value; the numbers are whole
// decimal numbers within the option's range. -only takes RIDs in hex
// digits, as the monitor shows them, parted by commas.
// Anything else that begins with "-", a bare "-" included, makes the command
// line faulty, as in quellbeam-decode, and so do -subscribe and files at once.
#pragma once

#include <stdint.h>

#include "tools/capture/mqtt_options.h"
#include "tools/senders/core/fleet.h"

enum { DEFAULT_SHELL_TIMEOUT = 60 };

enum SENDERS_FORM { TABLE_FORM, CSV_FORM, JSON_FORM, LIVE_FORM, HTML_FORM };

struct SENDERS_OPTIONS_T {
    SENDERS_FORM form;
    LIMITS_T limits;
    const char *shell; // the command for an event, or NULL
    int64_t shell_timeout; // the seconds after which a command is ended
    const char *html;  // the report's file, for HTML_FORM
    const char *state; // the file of -state, or NULL
    const char *senders_file; // of -senders-file, or NULL
    const char *prom;  // the file of -prom, or NULL
    char **files;      // the file names, in their order; none: standard input
    int file_count;
    ONLY_T only;
    const char *mqtt;             // the broker's URL for -mqtt, or NULL
    const char *subscribe;        // the broker's URL for -subscribe, or NULL
    const char *topic;            // of -subscribe; NULL for every receiver's records
    MQTT_OPTIONS_T link;          // -mqtt-ca, -mqtt-password-file, -node: of both links
    const char *discovery_prefix; // of Home Assistant's topics
    bool discovery;               // false for -no-discovery
    int64_t mqtt_after;           // the packets that a sender needs to appear in MQTT
    bool wide;                    // the table with every value, rather than 80 columns
    const char *http;             // -http's [address:]port, or NULL
    const char *http_token;       // the file of -http-token's secret, or NULL
};

// parse_senders_options - fills options from the arguments; false when the
//                         command line is faulty and the usage text is due.
//                         The file names move to the front of argv, after
//                         the program's name, where options->files has them
// print_senders_usage   - writes the usage text to standard output
bool parse_senders_options(SENDERS_OPTIONS_T *options, int argc, char **argv);
void print_senders_usage(void);
