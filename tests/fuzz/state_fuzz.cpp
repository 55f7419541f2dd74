// quellbeam-senders' reading of a state file (-state) on any bytes: beyond
// crashes it checks that a state taken is one that the program can go on
// with: every sender is found by its RID, its values can be shown, and a
// packet after its latest is its own. (Saving is left to the unit tests:
// RapidJSON's writer, on its first push, adds to a null pointer, which the
// sanitizer of the fuzz build stops at.)
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz_setup.h"
#include "tools/senders/out/state_file.h"

enum { LIMIT = 1 << 20 };

static FLEET_T fleet;
static char text[LIMIT + 1];

static void check_sender(SENDER_T *sender) {
    LIMITS_T limits = DEFAULT_LIMITS;
    SUMMARY_T summary;
    sender_summary(sender, sender->last_time + 1, &limits, &summary);
    if (summary.dbm_min > summary.dbm_max) abort();
    if (summary.has_gaps && summary.interval < 0) abort();
    // A TMS that none of its latest packets has, so that it is no copy.
    QUELLBEAM_T packet = sender->last_packet;
    for (bool taken = true; taken;) {
        packet.TMS = (uint16_t)(packet.TMS + 1);
        taken = false;
        for (int i = 0; i < sender->recent_count; i++)
            taken = taken || sender->recent[i].tms == packet.TMS;
    }
    SENDER_T *found;
    if (sender->last_time < INT64_MAX &&
        (fleet_record(&fleet, &packet, sender->last_time + 1, "x", &found) != KEPT ||
         found != sender))
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        fuzz_setup();
        ready = true;
    }
    if (size > LIMIT) return 0;
    memcpy(text, data, size);
    fleet_start(&fleet);
    char why[256];
    if (!state_parse(text, size, &fleet, why, sizeof why)) {
        if (fleet.count != 0 || why[0] == '\0') abort();
        return 0;
    }
    for (int i = 0; i < fleet.count; i++)
        check_sender(&fleet.senders[i]);
    return 0;
}
