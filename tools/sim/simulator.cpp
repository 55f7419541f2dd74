// quellbeam-sim: plays a radio receiver on a pseudo-terminal, for trying
// quellbeam without one and for testing it.
#include <errno.h>
#include <signal.h>
#include <string.h>

#include "text/output.h"
#include "tools/sim/sim_options.h"
#include "tools/sim/terminal.h"
#include "tools/sim/traffic.h"

enum { BATCH_SIZE = 16384 };

static SIM_OPTIONS_T options;
static TERMINAL_T terminal;
static TRAFFIC_T traffic;
static volatile sig_atomic_t stopping = 0;

// Lines made but not yet written, and the traffic as far as it was written.
static char batch[BATCH_SIZE];
static size_t batched;
static TRAFFIC_T sent;

static void request_stop(int) {
    stopping = 1;
}

// No SA_RESTART: a signal cuts a wait short, and the wait then sees the flag.
// A reader of our standard output that goes away costs only those lines.
static void catch_signals(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = request_stop;
    sigemptyset(&action.sa_mask);
    (void)sigaction(SIGINT, &action, NULL);
    (void)sigaction(SIGTERM, &action, NULL);
    (void)sigaction(SIGHUP, &action, NULL);
    (void)signal(SIGPIPE, SIG_IGN);
}

// A batch that could not be written in full is dropped, never sent twice;
// its lines do not count as sent.
static bool flush_batch(void) {
    bool written = put_bytes(&terminal, batch, batched);
    batched = 0;
    if (written) sent = traffic;
    return written;
}

static bool add_slot(void) {
    char slot[SLOT_SIZE];
    int length = next_slot(&traffic, slot, sizeof slot);
    if (batched + (size_t)length > sizeof batch && !flush_batch()) return false;
    memcpy(batch + batched, slot, (size_t)length);
    batched += (size_t)length;
    return true;
}

// One burst: with a gap every packet leaves on its own, without one the
// packets go out in batches as fast as the reader takes them.
static bool send_burst(void) {
    for (int64_t i = 0; i < options.packets; i++) {
        if (stopping || !add_slot()) return false;
        if (options.gap > 0 && (!flush_batch() || !rest(&terminal, options.gap))) return false;
    }
    return flush_batch();
}

// Runs to the end of the last burst and the linger after it, to a stop, or
// to a write that failed.
static void send_bursts(void) {
    for (int64_t burst = 1; options.bursts == 0 || burst <= options.bursts; burst++) {
        if (!send_burst()) return;
        bool last = burst == options.bursts;
        if (!rest(&terminal, last ? options.linger : options.pause)) return;
    }
}

// The last line: what the reader was sent, for people and tests to compare
// with what the monitor counted.
static void report(void) {
    const int64_t *f = sent.faulty;
    int64_t faulty = 0;
    for (int kind = 0; kind < FAULT_KINDS; kind++)
        faulty += f[kind];
    output_format("sent %lld packets, %lld faulty lines (%lld check-sum, %lld length, "
                  "%lld noise, %lld over-long)\n",
                  (long long)sent.packets, (long long)faulty, (long long)f[FAULT_CHECKSUM],
                  (long long)f[FAULT_LENGTH], (long long)f[FAULT_NOISE],
                  (long long)f[FAULT_OVERLONG]);
}

int main(int argc, char **argv) {
    // A faulty command line gets the usage text and status 1.
    if (!parse_sim_options(&options, argc, argv)) {
        print_sim_usage();
        output_flush();
        return 1;
    }
    // Ctrl-C, SIGTERM and SIGHUP end the run the clean way below.
    catch_signals();
    // The terminal's path is the first line, for people and scripts alike.
    if (!open_terminal(&terminal, &stopping)) {
        output_format("[ERROR] posix_openpt(): %s\n", strerror(errno));
        output_flush();
        return 2;
    }
    output_format("port %s\n", terminal.path);
    if (options.link && !link_terminal(&terminal, options.link)) {
        output_format("[ERROR] symlink(\"%s\"): %s\n", options.link, strerror(errno));
        output_flush();
        close_terminal(&terminal);
        return 2;
    }
    if (options.link) output_format("link %s\n", options.link);
    // Packets go out only to a reader that is ready for them.
    traffic_start(&traffic, (uint32_t)options.seed, options.faults, (int)options.senders,
                  options.rid);
    sent = traffic;
    output_format("waiting for a reader\n");
    output_flush();
    if (wait_reader(&terminal)) {
        output_format("reader ready\n");
        output_flush();
        send_bursts();
        // After a stop the lines made so far still go out, if the reader
        // takes them within the grace; the report counts what did.
        (void)flush_batch();
    }
    // Closing discards what the reader has not taken yet; after a stop the
    // wait is bounded, and a reader that no longer reads loses the rest.
    (void)wait_drained(&terminal);
    if (options.link) unlink_terminal(&terminal, options.link);
    close_terminal(&terminal);
    report();
    output_flush();
    return 0;
}
