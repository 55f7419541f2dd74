// Writes a capture as the monitor would have saved it over a long run:
//   make_capture PATH LINES
// LINES echo lines of valid packets from three senders, stamped in local time
// (TZ) from 2026-01-01 on, one every 31 seconds, so that a million lines span
// a year and both changes of summer time. The same arguments give the same
// file.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "link/packet.h"
#include "text/time_text.h"

enum { STEP_SECONDS = 31 };
static const int64_t START = 1767225600; // 2026-01-01 00:00 UTC

// The packet of the n-th line: the sender's id, a counter, a draining
// battery and readings that change, so that no two records are alike.
static QUELLBEAM_T packet_of(long n) {
    QUELLBEAM_T p = {};
    p.LID = 1;
    p.CMD = 2;
    p.IDE = 3;
    p.PVE = 4;
    p.LQI = (uint8_t)(60 + n % 150);
    p.RID = 0x81020300u + (uint32_t)(n % 3);
    p.RNM = (uint8_t)n;
    p.TMS = (uint16_t)(n / 3);
    p.CNT = (uint8_t)(n >> 8);
    p.PWR = (uint16_t)(3000 - n / 1000 % 700);
    p.DI = (uint8_t)(n >> 4 & 1);
    p.DIM = 0x0F;
    p.AD1 = (uint8_t)(n * 7);
    p.AD2 = (uint8_t)(n * 13);
    p.AD3 = (uint8_t)(n * 17);
    p.AD4 = (uint8_t)(n * 19);
    p.AD_LOW = (uint8_t)(n * 5);
    return p;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        printf("usage: make_capture PATH LINES\n");
        return 2;
    }
    FILE *out = fopen(argv[1], "wb");
    if (!out) return 2;
    long lines = atol(argv[2]);
    TIME_STAMP_T stamp = {};
    for (long n = 0; n < lines; n++) {
        QUELLBEAM_T packet = packet_of(n);
        char digits[PACKET_TEXT_LENGTH + 1];
        (void)encode(digits, sizeof digits, &packet);
        (void)fprintf(out, "[%s] %s\n", time_stamp(&stamp, START + n * STEP_SECONDS), digits);
    }
    return fclose(out) == 0 ? 0 : 2;
}
