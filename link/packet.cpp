#include "link/packet.h"

#include <stdlib.h>
#include <string.h>

int32_t packets = 0;

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Two hex digits, the receiver's normal case, convert directly; anything else
// (white space, a sign, "0x", a stray character) goes through strtol so that
// it converts exactly as the receiver's tools have always read it.
static long convert_pair(const char *pair) {
    int high = hex_digit(pair[0]);
    int low = hex_digit(pair[1]);
    if (high >= 0 && low >= 0) return high * 16 + low;
    char alone[3] = {pair[0], pair[1], '\0'};
    return strtol(alone, NULL, 16);
}

static uint32_t big_endian(const uint8_t *bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; i++)
        value = value << 8 | bytes[i];
    return value;
}

uint8_t decode(const char *text, QUELLBEAM_T *record) {
    uint8_t bytes[PACKET_SIZE];
    uint8_t sum = 0;
    for (int k = 0; k < PACKET_SIZE; k++) {
        long value = convert_pair(text + 2 * k);
        bytes[k] = (uint8_t)value;
        sum = (uint8_t)(sum + value);
    }
    memcpy(record, bytes, sizeof bytes);
    if (sum != 0) return sum;
    record->RID = big_endian(bytes + 5, 4);
    record->TMS = (uint16_t)big_endian(bytes + 10, 2);
    record->PWR = (uint16_t)big_endian(bytes + 13, 2);
    return 0;
}

static void put_big_endian(uint8_t *bytes, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; i--) {
        bytes[i] = (uint8_t)value;
        value >>= 8;
    }
}

int encode(char *buffer, size_t size, const QUELLBEAM_T *record) {
    static const char HEX[] = "0123456789ABCDEF";
    if (size < PACKET_TEXT_LENGTH + 1) return 0;
    uint8_t bytes[PACKET_SIZE];
    memcpy(bytes, record, sizeof bytes);
    put_big_endian(bytes + 5, record->RID, 4);
    put_big_endian(bytes + 10, record->TMS, 2);
    put_big_endian(bytes + 13, record->PWR, 2);
    uint8_t sum = 0;
    for (int k = 0; k < PACKET_SIZE - 1; k++)
        sum = (uint8_t)(sum + bytes[k]);
    bytes[PACKET_SIZE - 1] = (uint8_t)-sum;
    for (int k = 0; k < PACKET_SIZE; k++) {
        buffer[2 * k] = HEX[bytes[k] >> 4];
        buffer[2 * k + 1] = HEX[bytes[k] & 15];
    }
    buffer[PACKET_TEXT_LENGTH] = '\0';
    return PACKET_TEXT_LENGTH;
}
