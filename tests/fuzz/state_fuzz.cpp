// quellbeam-senders' reading of a state file (-state) on any bytes: beyond
// crashes it checks that a state taken is one that the program can go on
// with: every sender is found by its RID, its values can be shown, and a
// packet after its latest is its own; and that packets of any time added to
// it, and its values long after, overflow nothing. (Saving is left to the unit tests:
// RapidJSON's writer, on its first push, adds to a null pointer, which the
// sanitizer of the fuzz build stops at.)
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz_setup.h"
#include "tools/senders/out/state_file.h"
#include "tools/senders/read/input.h"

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
    // Packets long before it and now, and a copy of a remembered one with a
    // better link, as a line of the input: counted in the totals too.
    static FLEET_INPUT_T input;
    input = FLEET_INPUT_T{};
    input.fleet = &fleet;
    LINE_READ_T read = {};
    read.kind = PACKET_LINE;
    read.echo.packet = sender->last_packet;
    const int64_t TIMES[] = {sender->first_time - 3600, 1800000000};
    for (int64_t time : TIMES) {
        read.time = time;
        (void)take_read(&input, &read);
    }
    read.echo.packet.TMS = sender->recent[0].tms;
    read.echo.packet.LQI = 255;
    read.time = sender->recent[0].time;
    (void)take_read(&input, &read);
    sender_summary(sender, INT64_C(1) << 46, &limits, &summary);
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
