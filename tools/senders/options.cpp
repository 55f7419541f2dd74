#include "tools/senders/options.h"

#include <stdint.h>
#include <string.h>

#include <iterator>

#include "text/number.h"
#include "text/output.h"

enum OPTION_KIND {
    OPTION_FORM,
    OPTION_SILENT,
    OPTION_LOW,
    OPTION_SHELL,
    OPTION_HTML,
    OPTION_SUBSCRIBE,
    OPTION_TOPIC,
    OPTION_LINK, // an option of every MQTT link (mqtt_options.h)
};

enum { MAX_SILENT = 100 * 86400 };

// The usage text is made from this table, so that it names every option.
static const struct {
    const char *name;
    OPTION_KIND kind;
    SENDERS_FORM form; // of an OPTION_FORM
    const char *value; // what follows the name in the usage text
    const char *help;
} SENDERS_OPTION_NAMES[] = {
    {"silent", OPTION_SILENT, TABLE_FORM, "seconds",
     "silent when not heard for longer. (*3 intervals, 60s at least)"},
    {"low", OPTION_LOW, TABLE_FORM, "mV", "low when its last PWR is below. (*2200)"},
    {"csv", OPTION_FORM, CSV_FORM, "", "CSV with a header row."},
    {"json", OPTION_FORM, JSON_FORM, "", "one JSON object a sender, then the totals."},
    {"live", OPTION_FORM, LIVE_FORM, "", "a full-screen table, redrawn every second."},
    {"html", OPTION_HTML, HTML_FORM, "path", "a report with charts into the HTML file path."},
    {"shell", OPTION_SHELL, TABLE_FORM, "command",
     "execute command when a sender turns silent, back or low."},
    {"subscribe", OPTION_SUBSCRIBE, TABLE_FORM, "url",
     "read the records of the MQTT broker at url."},
    {"topic", OPTION_TOPIC, TABLE_FORM, "topic", "the topic of -subscribe. (*quellbeam/+/packet)"},
    {"mqtt-ca", OPTION_LINK, TABLE_FORM, "path", "the CA of an mqtts:// broker. (*the system's)"},
    {"mqtt-password-file", OPTION_LINK, TABLE_FORM, "path",
     "the MQTT password. (*QUELLBEAM_MQTT_PASSWORD)"},
};

static int find_option(const char *name) {
    for (size_t i = 0; i < std::size(SENDERS_OPTION_NAMES); i++)
        if (strcmp(name, SENDERS_OPTION_NAMES[i].name) == 0) return (int)i;
    return -1;
}

static bool set_value(SENDERS_OPTIONS_T *options, int option, const char *value) {
    int64_t number;
    switch (SENDERS_OPTION_NAMES[option].kind) {
    case OPTION_SILENT:
        return to_number(value, 1, MAX_SILENT, &options->limits.silent);
    case OPTION_LOW:
        if (!to_number(value, 0, UINT16_MAX, &number)) return false;
        options->limits.low_mv = (int32_t)number;
        return true;
    case OPTION_SHELL:
        options->shell = value;
        return true;
    case OPTION_HTML:
        options->form = HTML_FORM;
        options->html = value;
        return true;
    case OPTION_SUBSCRIBE:
        options->subscribe = value;
        return true;
    case OPTION_TOPIC:
        options->topic = value[0] ? value : NULL;
        return value[0] != '\0';
    case OPTION_LINK:
        return take_mqtt_option(&options->mqtt, SENDERS_OPTION_NAMES[option].name, value);
    case OPTION_FORM:
        break;
    }
    return false;
}

bool parse_senders_options(SENDERS_OPTIONS_T *options, int argc, char **argv) {
    options->form = TABLE_FORM;
    options->limits.silent = 0;
    options->limits.low_mv = DEFAULT_LOW_MV;
    options->shell = NULL;
    options->html = NULL;
    options->files = argv + 1;
    options->file_count = 0;
    options->subscribe = NULL;
    options->topic = NULL;
    options->mqtt = MQTT_OPTIONS_T{};
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] != '-') {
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
        if (i + 1 >= argc || !set_value(options, option, argv[++i])) return false;
    }
    return !(options->subscribe && options->file_count > 0);
}

void print_senders_usage(void) {
    static const char HEAD[] = "QuellBeam Senders, Version 1.0\n"
                               "Copyright (c) 2026 the quellbeam developers\n"
                               "\n"
                               "Usage: quellbeam-senders [options] [capture-file ...]\n"
                               "\n";
    output_put(HEAD, sizeof HEAD - 1);
    for (size_t i = 0; i < std::size(SENDERS_OPTION_NAMES); i++) {
        output_option(i, SENDERS_OPTION_NAMES[i].name, SENDERS_OPTION_NAMES[i].value,
                      SENDERS_OPTION_NAMES[i].help);
        output_put("\n", 1);
    }
    static const char TAIL[] =
        "\n"
        "  Reads the monitor's console output or quellbeam-decode's JSON lines from the\n"
        "  files, or from standard input when none is named (or from an MQTT broker\n"
        "  with -subscribe, until Ctrl-C), and shows every sender: a table at the end\n"
        "  of the input, or -live while it streams. -html needs files, which it reads\n"
        "  twice.\n"
        "\n";
    output_put(TAIL, sizeof TAIL - 1);
}
