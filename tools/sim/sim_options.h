// The simulator's command line: quellbeam-sim [-link path] [-packets n]
// [-gap ms] [-pause ms] [-bursts n] [-linger ms] [-fast] [-faults percent]
// [-seed n] [-senders n] [-rid hex].
//
// Every number is a whole decimal number within the option's range, the id of
// -rid one to eight hex digits, and every option but -fast needs its value;
// anything else, a stray argument included, makes the command line faulty, and
// so do ids that would run past FFFFFFFF. A later option overrides an earlier
// one.
#pragma once

#include <stdint.h>

struct SIM_OPTIONS_T {
    const char *link; // a symbolic link to make to the terminal, or NULL
    int64_t packets;  // valid packets in a burst
    int64_t gap;      // milliseconds between the packets of a burst
    int64_t pause;    // milliseconds between bursts
    int64_t bursts;   // bursts to send; 0 for no end
    int64_t linger;   // milliseconds to wait after the last burst
    int64_t faults;   // faulty lines per 100 packets
    int64_t seed;     // start of the random content, 32 bits
    int64_t senders;  // senders heard
    int64_t rid;      // the first sender's id, the others counting up; -1 for
                      // the fixed ids
};

// parse_sim_options - fills options from the arguments; false when the
//                     command line is faulty and the usage text is due
// print_sim_usage   - writes the usage text to standard output
bool parse_sim_options(SIM_OPTIONS_T *options, int argc, char **argv);
void print_sim_usage(void);
