#include "link/packet.h"

#include <stdlib.h>
#include <string.h>

int32_t packets = 0;

// The value of each byte as a hex digit, -1 for any other byte.
struct HEX_DIGITS_T {
    signed char value[256];
};

static constexpr HEX_DIGITS_T hex_digits() {
    HEX_DIGITS_T table = {};
    for (int c = 0; c < 256; c++)
        table.value[c] = -1;
    for (int c = '0'; c <= '9'; c++)
        table.value[c] = (signed char)(c - '0');
    for (int c = 'A'; c <= 'F'; c++)
        table.value[c] = (signed char)(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; c++)
        table.value[c] = (signed char)(c - 'a' + 10);
    return table;
}

static constexpr HEX_DIGITS_T HEX_DIGITS = hex_digits();

// Two hex digits, the receiver's normal case, convert directly; anything else
// (white space, a sign, "0x", a stray character) goes through strtol so that
// it converts exactly as the receiver's tools have always read it.
static long convert_pair(const char *pair) {
    int high = HEX_DIGITS.value[(unsigned char)pair[0]];
    int low = HEX_DIGITS.value[(unsigned char)pair[1]];
    if ((high | low) >= 0) return high * 16 + low;
    char alone[3] = {pair[0], pair[1], '\0'};
    return strtol(alone, NULL, 16);
}

static uint32_t big_endian(const uint8_t *bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; i++)
        value = value << 8 | bytes[i];
    return value;
}

// A line of hex digits, the receiver's, converts from the table alone; only
// a line with anything else is converted again, pair by pair.
uint8_t decode(const char *text, QUELLBEAM_T *record) {
    uint8_t bytes[PACKET_SIZE];
    int odd = 0;
    for (int k = 0; k < PACKET_SIZE; k++) {
        int high = HEX_DIGITS.value[(unsigned char)text[2 * k]];
        int low = HEX_DIGITS.value[(unsigned char)text[2 * k + 1]];
        odd |= high | low;
        bytes[k] = (uint8_t)(high * 16 + low);
    }
    if (odd < 0)
        for (int k = 0; k < PACKET_SIZE; k++)
            bytes[k] = (uint8_t)convert_pair(text + 2 * k);
    uint8_t sum = 0;
    for (uint8_t byte : bytes)
        sum = (uint8_t)(sum + byte);
    memcpy(record, bytes, sizeof bytes);
    if (sum != 0) return sum;
    record->RID = big_endian(bytes + 5, 4);
    record->TMS = (uint16_t)big_endian(bytes + 10, 2);
    record->PWR = (uint16_t)big_endian(bytes + 13, 2);
    return 0;
}

bool plain_hex(const char *text) {
    for (int i = 0; i < PACKET_TEXT_LENGTH; i++)
        if (HEX_DIGITS.value[(unsigned char)text[i]] < 0) return false;
    return true;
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
