// The receiver's packet record and its decoding from a line of hex text.
//
// A packet line carries 48 hexadecimal digits, 24 bytes with byte 0 first.
// decode turns them into a QUELLBEAM_T, checks that the bytes sum to 0 and
// brings the multi-byte fields from big-endian into host order; encode is
// its reverse, for the programs that play the receiver.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum { PACKET_TEXT_LENGTH = 48, PACKET_SIZE = 24 };

#pragma pack(push, 1)
struct QUELLBEAM_T {
    uint8_t LID;
    uint8_t CMD;
    uint8_t IDE;
    uint8_t PVE;
    uint8_t LQI;  // link quality
    uint32_t RID; // big-endian on the line
    uint8_t RNM;
    uint16_t TMS; // big-endian on the line
    uint8_t CNT;
    uint16_t PWR;     // millivolts, big-endian on the line
    uint8_t reserved; // carried, never shown
    uint8_t DI;
    uint8_t DIM;
    uint8_t AD1; // upper 8 bits of each 10-bit reading
    uint8_t AD2;
    uint8_t AD3;
    uint8_t AD4;
    uint8_t AD_LOW;   // two low bits per reading: AD1 in bits 0-1 ... AD4 in bits 6-7
    uint8_t checksum; // makes the 24 bytes sum to 0
};
#pragma pack(pop)

static_assert(sizeof(QUELLBEAM_T) == PACKET_SIZE, "QUELLBEAM_T must be 24 packed bytes");

// Valid packets since the last notification; the receive loop counts them,
// the notification resets the count and templates show it as PKT.
extern int32_t packets;

// decode - fills record from the 48 characters of text and returns the 8-bit
//          sum of its bytes: 0 for a valid packet, whose multi-byte fields are
//          then in host order. Each digit pair converts as strtol with base
//          16 converts it alone, so "-1" gives 0xFF and "7Z" gives 7.
uint8_t decode(const char *text, QUELLBEAM_T *record);

// plain_hex - whether the 48 characters of text are all hex digits, as the
//             receiver writes them; decode takes other pairs too
bool plain_hex(const char *text);

// encode - writes record as the 48 upper-case digits of its line and a
//          terminating zero, multi-byte fields big-endian and the last byte
//          the one that makes the sum 0 (record's own checksum is ignored).
//          Returns 48, or 0 with nothing written when size is below 49.
int encode(char *buffer, size_t size, const QUELLBEAM_T *record);
