/*
 * Reads the simulator's command line and prints its usage text, both driven by one table of
 * options. Parsing starts from DEFAULTS, looks each argument up in the table and stores its value
 * through the row's pointer to a field, so a further numeric option needs only a field, a default
 * and a row. The check that the ids fit into 32 bits comes after the last argument, because -rid
 * and -senders may stand in either order.
 */
#include "tools/sim/sim_options.h"

#include <string.h>

#include <iterator>

#include "text/number.h"
#include "text/output.h"
#include "tools/sim/traffic.h"

// The values go by position and must follow the order of the fields in SIM_OPTIONS_T; two numbers
// swapped would still compile. With these, a burst takes 5 * 500 = 2500 ms, as the gap also
// follows its last packet, and the pause comes on top.
static const SIM_OPTIONS_T DEFAULTS = {
    NULL,  // link
    5,     // packets
    500,   // gap
    20000, // pause: longer than the monitor's default interval of 15 s
    0,     // bursts
    0,     // linger
    0,     // faults
    1,     // seed
    FIXED_SENDERS,
    -1, // rid: the fixed ids
};

// DAY_MS is 24 * 60 * 60 * 1000, the longest wait an option accepts; MANY bounds the counts of
// packets and bursts.
enum { DAY_MS = 86400000, MANY = 1000000000 };

// The kind decides whether a value follows, how it is read and whether the usage text shows a
// default.
enum SIM_OPTION_KIND { OPTION_LINK, OPTION_FAST, OPTION_NUMBER, OPTION_HEX };

// The usage text is made from this table, so that it names every option and
// shows the defaults in effect.
static const struct {
    const char *name;
    SIM_OPTION_KIND kind;
    int64_t SIM_OPTIONS_T::*number; // the field of an OPTION_NUMBER or OPTION_HEX
    // Read for OPTION_NUMBER and OPTION_HEX only; the zeros in the other rows have no meaning.
    int64_t low;
    int64_t high;
    const char *value; // what follows the name in the usage text
    const char *help;
} SIM_OPTION_NAMES[] = {
    {"link", OPTION_LINK, NULL, 0, 0, "path", "also make path a symbolic link to the terminal."},
    {"packets", OPTION_NUMBER, &SIM_OPTIONS_T::packets, 1, MANY, "n", "packets in a burst."},
    {"gap", OPTION_NUMBER, &SIM_OPTIONS_T::gap, 0, DAY_MS, "ms",
     "milliseconds between the packets of a burst."},
    {"pause", OPTION_NUMBER, &SIM_OPTIONS_T::pause, 0, DAY_MS, "ms",
     "milliseconds between bursts."},
    {"bursts", OPTION_NUMBER, &SIM_OPTIONS_T::bursts, 0, MANY, "n",
     "bursts to send, 0 for no end."},
    {"linger", OPTION_NUMBER, &SIM_OPTIONS_T::linger, 0, DAY_MS, "ms",
     "milliseconds to wait after the last burst."},
    {"fast", OPTION_FAST, NULL, 0, 0, "", "full speed, as fast as the reader takes the lines."},
    {"faults", OPTION_NUMBER, &SIM_OPTIONS_T::faults, 0, 100, "percent",
     "faulty lines per 100 packets."},
    {"seed", OPTION_NUMBER, &SIM_OPTIONS_T::seed, 0, UINT32_MAX, "n",
     "seed of the random content."},
    {"senders", OPTION_NUMBER, &SIM_OPTIONS_T::senders, 1, SENDER_LIMIT, "n",
     "senders heard, each with an id of its own."},
    {"rid", OPTION_HEX, &SIM_OPTIONS_T::rid, 0, UINT32_MAX, "hex",
     "id of the first sender; the others count up from it."},
};

// Returns the row's index, or -1 for an unknown name. The match is exact: no abbreviations, and
// "--gap" fails because only one dash is taken off.
static int find_option(const char *name) {
    for (size_t i = 0; i < std::size(SIM_OPTION_NAMES); i++)
        if (strcmp(name, SIM_OPTION_NAMES[i].name) == 0) return (int)i;
    return -1;
}

bool parse_sim_options(SIM_OPTIONS_T *options, int argc, char **argv) {
    *options = DEFAULTS;
    for (int i = 1; i < argc; i++) {
        int option = argv[i][0] == '-' ? find_option(argv[i] + 1) : -1;
        if (option < 0) return false;
        if (SIM_OPTION_NAMES[option].kind == OPTION_FAST) {
            // Applied in its place among the arguments: "-fast -gap 100" leaves a gap of 100 and
            // no pause, "-gap 100 -fast" leaves neither.
            options->gap = 0;
            options->pause = 0;
            continue;
        }
        if (i + 1 >= argc) return false;
        // The next argument is taken as the value even when it begins with a dash, so "-link
        // -fast" names a link "-fast".
        const char *value = argv[++i];
        if (SIM_OPTION_NAMES[option].kind == OPTION_LINK) {
            if (*value == '\0') return false;
            // Keeps the pointer into argv, not a copy, so argv must outlive options.
            options->link = value;
            continue;
        }
        int base = SIM_OPTION_NAMES[option].kind == OPTION_HEX ? 16 : 10;
        if (!to_number_in(value, base, SIM_OPTION_NAMES[option].low, SIM_OPTION_NAMES[option].high,
                          &(options->*SIM_OPTION_NAMES[option].number)))
            return false;
    }
    // Ids that wrap around would be a fleet other than the one asked for.
    return options->rid < 0 || options->rid + options->senders - 1 <= UINT32_MAX;
}

void print_sim_usage(void) {
    static const char HEAD[] =
        "QuellBeam Receiver Simulator, Version 1.0\n"
        "Copyright (c) 2026 the quellbeam developers\n"
        "\n"
        "Usage: quellbeam-sim [options]\n"
        "\n"
        "  Plays a receiver on a new pseudo-terminal and prints \"port <path>\" first.\n"
        "  Packets go out once a monitor has the terminal open (quellbeam <path>),\n"
        "  in bursts, until the last burst or Ctrl-C.\n"
        "\n";
    output_put(HEAD, sizeof HEAD - 1);
    for (size_t i = 0; i < std::size(SIM_OPTION_NAMES); i++) {
        output_option(i, SIM_OPTION_NAMES[i].name, SIM_OPTION_NAMES[i].value,
                      SIM_OPTION_NAMES[i].help);
        // The default of -rid is left out, since -1 stands for the fixed ids and is no id to type.
        // The link and fast rows have a NULL field pointer, which must not be followed.
        if (SIM_OPTION_NAMES[i].kind == OPTION_NUMBER)
            output_format(" (*%lld)", (long long)(DEFAULTS.*SIM_OPTION_NAMES[i].number));
        output_put("\n", 1);
    }
    output_put("\n", 1);
}
