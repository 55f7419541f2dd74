// The command line: quellbeam port-name [-shell command] [-title text]
// [-interval seconds] [-dump].
//
// Options take effect in order, so a later one overrides an earlier one. An
// option that needs a value takes the next argument whatever it looks like;
// as the last argument it has no effect.
#pragma once

#include <stdint.h>

enum { PORT_SIZE = 256 };

struct OPTIONS_T {
    char port[PORT_SIZE]; // device path; empty when no port was named
    const char *shell;    // command template, or NULL for the message window
    const char *title;    // message window caption
    int32_t interval;     // quiet seconds that end a burst
    bool dump;            // list the fields of every valid packet
};

// parse_options - fills options from the arguments; false when the command
//                 line is empty or faulty and the usage text is due
// print_usage   - the usage text, showing the title and interval in effect
// to_interval   - converts as atoi does, clamped to the 32-bit range
bool parse_options(OPTIONS_T *options, int argc, char **argv);
void print_usage(const OPTIONS_T *options);
int32_t to_interval(const char *text);
