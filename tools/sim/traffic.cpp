#include "tools/sim/traffic.h"

#include <string.h>

#include "link/framing.h"

static const uint32_t FIXED_RIDS[FIXED_SENDERS] = {0x8100A3C1, 0x8100A3C2, 0x8102F07E};

enum {
    LQI_LOW = 70,   // -74 dBm
    LQI_HIGH = 170, // -39 dBm
    BATTERY_EMPTY = 2400,
    BATTERY_FULL = 3100,
    BATTERY_FIRST = 3080, // the first sender's at the start, the next ones'
    BATTERY_STEP = 60,    // a step lower, over ten steps
    BATTERY_STEPS = 10,
    READING_HIGH = 1023, // the readings have 10 bits
};

// A 64-bit linear congruential sequence; its upper bits are random enough for
// content that only has to look plausible.
static uint32_t roll(TRAFFIC_T *traffic, uint32_t range) {
    traffic->random = traffic->random * 6364136223846793005u + 1442695040888963407u;
    return (uint32_t)((traffic->random >> 33) % range);
}

// Reading n keeps its upper 8 bits in AD[n] and its two low bits in bits 2n
// and 2n + 1 of AD_LOW.
static uint8_t QUELLBEAM_T::*const AD[] = {&QUELLBEAM_T::AD1, &QUELLBEAM_T::AD2, &QUELLBEAM_T::AD3,
                                           &QUELLBEAM_T::AD4};

static int reading(const QUELLBEAM_T *record, int n) {
    return record->*AD[n] << 2 | (record->AD_LOW >> (2 * n) & 3);
}

static void set_reading(QUELLBEAM_T *record, int n, int value) {
    record->*AD[n] = (uint8_t)(value >> 2);
    record->AD_LOW = (uint8_t)((record->AD_LOW & ~(3 << (2 * n))) | (value & 3) << (2 * n));
}

static int clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

static uint32_t rid_of(int sender, int64_t first_rid) {
    if (first_rid >= 0) return (uint32_t)(first_rid + sender);
    if (sender < FIXED_SENDERS) return FIXED_RIDS[sender];
    return FIXED_RIDS[FIXED_SENDERS - 1] + (uint32_t)(sender - (FIXED_SENDERS - 1));
}

void traffic_start(TRAFFIC_T *traffic, uint32_t seed, int64_t faults, int senders,
                   int64_t first_rid) {
    memset(traffic, 0, sizeof *traffic);
    traffic->random = seed;
    traffic->faults = faults;
    traffic->sender_count = senders;
    for (int s = 0; s < senders; s++) {
        QUELLBEAM_T *r = &traffic->senders[s];
        r->LID = (uint8_t)(s + 1);
        r->CMD = 0x01;
        r->PVE = 0x01;
        r->LQI = (uint8_t)(LQI_LOW + roll(traffic, LQI_HIGH - LQI_LOW + 1));
        r->RID = rid_of(s, first_rid);
        r->TMS = (uint16_t)roll(traffic, 65536);
        r->PWR = (uint16_t)(BATTERY_FIRST - BATTERY_STEP * (s % BATTERY_STEPS));
        r->DI = (uint8_t)roll(traffic, 16);
        for (int n = 0; n < 4; n++)
            set_reading(r, n, 200 + (int)roll(traffic, 600));
    }
}

// The sender's next packet: the time stamp steps on, the rest drifts.
static void step(TRAFFIC_T *traffic, QUELLBEAM_T *r) {
    r->TMS = (uint16_t)(r->TMS + 1);
    r->LQI = (uint8_t)clamp(r->LQI + (int)roll(traffic, 9) - 4, LQI_LOW, LQI_HIGH);
    if (roll(traffic, 16) == 0) r->PWR--;
    // A flat battery is swapped for a fresh one.
    if (r->PWR < BATTERY_EMPTY) r->PWR = BATTERY_FULL;
    r->DIM = 0;
    if (roll(traffic, 10) == 0) {
        r->DIM = (uint8_t)(1 << roll(traffic, 4));
        r->DI ^= r->DIM;
    }
    for (int n = 0; n < 4; n++)
        if (roll(traffic, 4) == 0)
            set_reading(r, n, clamp(reading(r, n) + (int)roll(traffic, 17) - 8, 0, READING_HIGH));
}

// Appends count bytes of text to the length bytes in buffer, as far as they
// fit in size - 1, and returns the new length.
static int append(char *buffer, size_t size, int length, const char *text, int count) {
    int room = (int)size - 1 - length;
    if (count > room) count = room;
    if (count <= 0) return length;
    memcpy(buffer + length, text, (size_t)count);
    buffer[length + count] = '\0';
    return length + count;
}

static int append_line(char *buffer, size_t size, int length, const char *text, int count) {
    length = append(buffer, size, length, ":", 1);
    length = append(buffer, size, length, text, count);
    return append(buffer, size, length, "\r\n", 2);
}

static const char HEX[] = "0123456789ABCDEF";

static void random_digits(TRAFFIC_T *traffic, char *digits, int count) {
    for (int i = 0; i < count; i++)
        digits[i] = HEX[roll(traffic, 16)];
}

// A faulty line made from the packet that follows it, as a receiver passes
// on what a disturbed radio link delivered.
static int append_fault(TRAFFIC_T *traffic, char *buffer, size_t size, int length,
                        const char *packet) {
    char text[LINE_SIZE + 64];
    FAULT_KIND kind = (FAULT_KIND)roll(traffic, FAULT_KINDS);
    traffic->faulty[kind]++;
    switch (kind) {
    case FAULT_CHECKSUM: {
        // Another digit anywhere changes the sum by 1 to 15 times 1 or 16,
        // never by a multiple of 256.
        memcpy(text, packet, PACKET_TEXT_LENGTH);
        int at = (int)roll(traffic, PACKET_TEXT_LENGTH);
        int digit = (int)(strchr(HEX, text[at]) - HEX);
        text[at] = HEX[(digit + 1 + (int)roll(traffic, 15)) % 16];
        return append_line(buffer, size, length, text, PACKET_TEXT_LENGTH);
    }
    case FAULT_LENGTH: {
        int change = 1 + (int)roll(traffic, 8);
        int count = PACKET_TEXT_LENGTH - change;
        memcpy(text, packet, PACKET_TEXT_LENGTH);
        if (roll(traffic, 2)) {
            count = PACKET_TEXT_LENGTH + change;
            random_digits(traffic, text + PACKET_TEXT_LENGTH, change);
        }
        return append_line(buffer, size, length, text, count);
    }
    case FAULT_NOISE: {
        // Printable characters but the colon, which would open a line.
        int count = 1 + (int)roll(traffic, 16);
        for (int i = 0; i < count; i++) {
            text[i] = (char)(' ' + roll(traffic, 95));
            if (text[i] == ':') text[i] = '.';
        }
        return append(buffer, size, length, text, count);
    }
    case FAULT_OVERLONG: {
        int count = LINE_SIZE + (int)roll(traffic, 64);
        random_digits(traffic, text, count);
        return append_line(buffer, size, length, text, count);
    }
    case FAULT_KINDS:
        break;
    }
    return length;
}

int next_slot(TRAFFIC_T *traffic, char *buffer, size_t size) {
    QUELLBEAM_T *r = &traffic->senders[roll(traffic, (uint32_t)traffic->sender_count)];
    step(traffic, r);
    char packet[PACKET_TEXT_LENGTH + 1];
    encode(packet, sizeof packet, r);
    int length = 0;
    if (size > 0) buffer[0] = '\0';
    if (roll(traffic, 100) < traffic->faults)
        length = append_fault(traffic, buffer, size, length, packet);
    traffic->packets++;
    return append_line(buffer, size, length, packet, PACKET_TEXT_LENGTH);
}
