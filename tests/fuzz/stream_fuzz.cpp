// The receive path on arbitrary bytes: framing, the length check, decoding
// and the dump's expansions. Beyond crashes it checks one property: a valid
// packet line placed anywhere in noise, after a line end, always decodes to
// the record it encodes.
//
// Input: 23 record bytes, one control byte, two bytes that place the packet
// within the noise, then the noise.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "app/notify.h"
#include "app/receive.h"
#include "fuzz_setup.h"

static OPTIONS_T options;
static MONITOR_T monitor;

// As the receive loop takes them: the bytes of a read at once.
static void feed(const uint8_t *bytes, size_t size, int64_t now) {
    take_bytes(&monitor, bytes, (int)size, now);
}

// The packet line for 23 bytes plus the checksum that makes them sum to 0,
// in upper- or lower-case digits.
static void packet_text(const uint8_t *bytes, bool lower, char *text) {
    const char *digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    uint8_t sum = 0;
    for (int k = 0; k < 24; k++) {
        uint8_t b = k < 23 ? bytes[k] : (uint8_t)-sum;
        sum = (uint8_t)(sum + b);
        text[2 * k] = digits[b >> 4];
        text[2 * k + 1] = digits[b & 15];
    }
}

// What the packet must decode to, field by field from the line's bytes.
static bool decoded_as(const QUELLBEAM_T &r, const uint8_t *b) {
    return r.LID == b[0] && r.CMD == b[1] && r.IDE == b[2] && r.PVE == b[3] && r.LQI == b[4] &&
           r.RID == ((uint32_t)b[5] << 24 | (uint32_t)b[6] << 16 | (uint32_t)b[7] << 8 | b[8]) &&
           r.RNM == b[9] && r.TMS == (b[10] << 8 | b[11]) && r.CNT == b[12] &&
           r.PWR == (b[13] << 8 | b[14]) && r.reserved == b[15] && r.DI == b[16] &&
           r.DIM == b[17] && r.AD1 == b[18] && r.AD2 == b[19] && r.AD3 == b[20] && r.AD4 == b[21] &&
           r.AD_LOW == b[22];
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_setup();
    options.title = "quellbeam";
    options.interval = 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int64_t now = 1700000000;
    monitor_start(&monitor, &options);
    if (size < 26) {
        options.dump = false;
        feed(data, size, now);
        return 0;
    }
    const uint8_t *record = data;
    uint8_t control = data[23];
    size_t place = (size_t)(data[24] << 8 | data[25]);
    const uint8_t *noise = data + 26;
    size_t noise_size = size - 26;
    place = noise_size ? place % (noise_size + 1) : 0;
    // Dumping costs sixteen log entries a packet; do it for some inputs.
    options.dump = (control & 1) != 0;

    feed(noise, place, now);
    // Any byte of value 31 or less as a signed byte ends a line.
    uint8_t line_end = (control & 2) ? (uint8_t)(control | 0x80) : (uint8_t)(control >> 3);
    char text[48];
    packet_text(record, (control & 4) != 0, text);
    feed(&line_end, 1, now);
    int32_t before = packets;
    feed((const uint8_t *)":", 1, now);
    feed((const uint8_t *)text, sizeof text, now);
    feed(&line_end, 1, now);
    if (packets != before + 1 || !decoded_as(monitor.last_packet, record)) abort();

    feed(noise + place, noise_size - place, now + 1);
    // The end of the burst, as a message on the console.
    notify(&monitor, now + 2);
    return 0;
}
