/*
 * Turns the command line into an OPTIONS_T and prints the usage text from the same structure.
 * Defaults are set first, then one pass over the arguments takes a bare word as the port and looks
 * up a dashed one in a table, whose setter stores the value. The strings stay in argv and only
 * their pointers are kept, so argv must outlive the options.
 */
#include "app/options.h"

#include <string.h>

#include <iterator>

#include "platform/platform.h"
#include "text/output.h"

static bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Text without leading digits gives 0, and conversion stops at the first character that is not a
// digit: " 20s" gives 20.
int32_t to_interval(const char *text) {
    while (is_space(*text))
        text++;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') text++;
    const int64_t limit = (int64_t)INT32_MAX + 1;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + (*text - '0');
        // Clamping after each digit keeps the next multiplication by 10 within 64 bits. The limit
        // is one above INT32_MAX so that -2147483648 stays exact; without a minus sign the return
        // brings it down to 2147483647.
        if (value > limit) value = limit;
    }
    if (negative) return (int32_t)-value;
    return value > INT32_MAX ? INT32_MAX : (int32_t)value;
}

static void set_shell(OPTIONS_T *options, const char *value) {
    options->shell = value;
}

static void set_title(OPTIONS_T *options, const char *value) {
    options->title = value;
}

static void set_interval(OPTIONS_T *options, const char *value) {
    options->interval = to_interval(value);
}

static void set_dump(OPTIONS_T *options, const char *) {
    options->dump = true;
}

static const struct {
    const char *name; // compared exactly, case included
    bool takes_value;
    void (*set)(OPTIONS_T *options, const char *value);
} OPTION_NAMES[] = {
    {"shell", true, set_shell},
    {"title", true, set_title},
    {"interval", true, set_interval},
    {"dump", false, set_dump},
};

static int find_option(const char *name) {
    for (size_t i = 0; i < std::size(OPTION_NAMES); i++)
        if (strcmp(name, OPTION_NAMES[i].name) == 0) return (int)i;
    return -1;
}

bool parse_options(OPTIONS_T *options, int argc, char **argv) {
    options->port[0] = '\0';
    options->shell = NULL;
    options->title = "quellbeam";
    options->interval = 15;
    options->dump = false;

    // A fault does not end the scan, so the usage text shows later values too: "-bad -interval 30"
    // prints 30s.
    bool faulty = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] != '-') {
            // A filled port marks that one was already given; a second is a fault and the first
            // stays.
            if (options->port[0] != '\0')
                faulty = true;
            else
                serial_path(options->port, sizeof options->port, arg);
            continue;
        }
        int option = find_option(arg + 1);
        if (option < 0) {
            faulty = true;
            continue;
        }
        const char *value = NULL;
        if (OPTION_NAMES[option].takes_value) {
            // Leaves faulty unchanged, so "port -title" is accepted with the default title.
            if (i + 1 >= argc) break;
            value = argv[++i];
        }
        OPTION_NAMES[option].set(options, value);
    }
    return !faulty && options->port[0] != '\0';
}

void print_usage(const OPTIONS_T *options) {
    static const char *const HEAD[] = {
        "QuellBeam Monitor Utility, Version 1.0\n",
        "Copyright (c) 2026 the quellbeam developers\n",
        "\n",
        "Usage: quellbeam port-name [options]\n",
        "\n",
        "  options: -shell command    ... execute shell command.\n",
    };
    for (size_t i = 0; i < std::size(HEAD); i++)
        output_put(HEAD[i], strlen(HEAD[i]));
    output_format("           -title text       ... messagebox title. windows only. (*%s)\n",
                  options->title);
    output_format("           -interval seconds ... minimum interval seconds. (*%ds)\n",
                  (int)options->interval);
    static const char TAIL[] = "           -dump             ... dump quellbeam packet.\n"
                               "\n";
    output_put(TAIL, sizeof TAIL - 1);
}
