// Writes a capture for the benchmarks of quellbeam-senders:
//   capture PACKETS SENDERS echo|json [DAYS]
// PACKETS valid packets from SENDERS senders, each heard about every 10 s
// (give or take 2 s), or as often as spreads them over DAYS, with a
// wandering link and a slowly falling battery, in the order of their times:
// as the monitor echoes them, stamped in local time, or as
// quellbeam-decode's JSON records.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <random>

#include "tools/capture/record.h"

// Early enough that a capture of 30 days ends before today: a later time is
// no capture's, and quellbeam-senders passes it over.
static const int64_t START = 1795000000; // 2026-11-18

int main(int argc, char **argv) {
    if (argc < 4 || argc > 5 || (strcmp(argv[3], "echo") != 0 && strcmp(argv[3], "json") != 0)) {
        printf("usage: capture PACKETS SENDERS echo|json [DAYS]\n");
        return 2;
    }
    long packets = atol(argv[1]), senders = atol(argv[2]);
    long rounds = (packets + senders - 1) / senders;
    double round_seconds = argc == 5 ? atof(argv[4]) * 86400 / (double)rounds : 10;
    bool json = strcmp(argv[3], "json") == 0;
    std::mt19937 random(7);
    static char out[1 << 16];
    (void)setvbuf(stdout, out, _IOFBF, sizeof out);
    for (long i = 0; i < packets; i++) {
        long round = i / senders, sender = i % senders;
        // Within a round of 10 s the senders take their turns in order.
        int64_t time = START + (int64_t)((double)round * round_seconds) + sender * 8 / senders +
                       (int64_t)(random() % 3);
        ECHO_T echo = {};
        QUELLBEAM_T &p = echo.packet;
        p.LID = 0x01, p.CMD = 0x02, p.IDE = 0x03, p.PVE = 0x04, p.RNM = 0x05, p.CNT = 0x06;
        p.LQI = (uint8_t)(80 + random() % 80);
        p.RID = 0x82000000u + (uint32_t)sender;
        p.TMS = (uint16_t)round;
        p.PWR = (uint16_t)(3100 - round / 200 - sender);
        p.DI = (uint8_t)(random() & 1), p.DIM = 0x0F;
        p.AD1 = 0x10, p.AD2 = 0x20, p.AD3 = 0x30, p.AD4 = 0x40;
        time_t t = (time_t)time;
        struct tm when;
        char digits[PACKET_TEXT_LENGTH + 1], record[RECORD_SIZE];
        if (json) {
            gmtime_r(&t, &when);
            strftime(echo.time, sizeof echo.time, "%Y-%m-%dT%H:%M:%S+00:00", &when);
            (void)format_record(record, sizeof record, FORM_JSON, &echo);
            fputs(record, stdout);
        } else {
            localtime_r(&t, &when);
            char stamp[32];
            strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &when);
            (void)encode(digits, sizeof digits, &p);
            printf("[%s] %s\n", stamp, digits);
        }
    }
    return fflush(stdout) == 0 ? 0 : 2;
}
