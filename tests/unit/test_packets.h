// A valid packet of the senders' unit tests, as the fleet keeps it: the
// fields that a test varies, the others fixed.
#pragma once

#include <stdint.h>

#include "link/packet.h"

inline QUELLBEAM_T packet_of(uint32_t rid, uint16_t tms, uint8_t lqi, uint16_t pwr) {
    QUELLBEAM_T packet = {};
    packet.LID = 0x01;
    packet.CMD = 0x81;
    packet.RID = rid;
    packet.TMS = tms;
    packet.LQI = lqi;
    packet.PWR = pwr;
    packet.AD1 = 0x10;
    packet.reserved = 0x5A; // carried along like every other byte
    // Valid, as every packet kept is: the bytes, in their line's order, sum to 0.
    char line[PACKET_TEXT_LENGTH + 1];
    (void)encode(line, sizeof line, &packet);
    (void)decode(line, &packet);
    return packet;
}
