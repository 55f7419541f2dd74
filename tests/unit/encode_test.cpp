/*
 * Checks that encode writes a record as 48 upper-case hex digits, works out the checksum itself
 * and leaves a buffer that is too small untouched. Here decode serves as the inverse: it makes the
 * example record from a known line and reads back what encode wrote, so a fault in decode can fail
 * these tests too.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "link/packet.h"

static QUELLBEAM_T record_of(uint8_t fill) {
    QUELLBEAM_T record;
    memset(&record, fill, sizeof record);
    return record;
}

// The README's example line: LQI 0x78, RID 81020304, TMS 1234, PWR 3000 mV.
static const char EXAMPLE[] = "010203047881020304051234060BB800010F102030401B15";

static QUELLBEAM_T example() {
    QUELLBEAM_T r;
    EXPECT_EQ(decode(EXAMPLE, &r), 0);
    return r;
}

TEST(Encode, KnownLine) {
    QUELLBEAM_T r = example();
    char line[64];
    ASSERT_EQ(encode(line, sizeof line, &r), 48);
    EXPECT_STREQ(line, EXAMPLE);
}

// decode must give back every field, and the checksum that encode chose.
TEST(Encode, DecodeGivesTheRecordBack) {
    std::vector<QUELLBEAM_T> records = {record_of(0x00), record_of(0xFF), record_of(0x5A),
                                        example()};
    uint32_t state = 12345;
    for (int i = 0; i < 200; i++) {
        QUELLBEAM_T r;
        uint8_t *bytes = reinterpret_cast<uint8_t *>(&r);
        for (int k = 0; k < PACKET_SIZE; k++) {
            // The fixed seed gives the same 200 records on each run. Bits 16 to 23 are taken
            // because the low bits of such a generator repeat after short periods.
            state = state * 1103515245 + 12345;
            bytes[k] = (uint8_t)(state >> 16);
        }
        records.push_back(r);
    }
    for (const QUELLBEAM_T &r : records) {
        char line[PACKET_TEXT_LENGTH + 1];
        ASSERT_EQ(encode(line, sizeof line, &r), PACKET_TEXT_LENGTH);
        ASSERT_EQ(strlen(line), (size_t)PACKET_TEXT_LENGTH);
        EXPECT_EQ(strspn(line, "0123456789ABCDEF"), (size_t)PACKET_TEXT_LENGTH) << line;
        QUELLBEAM_T back;
        ASSERT_EQ(decode(line, &back), 0) << line;
        // The last byte is left out, as encode replaces the checksum that the record holds: 23
        // bytes of 0xFF sum to 0xE9, so 0x17 is written instead of 0xFF.
        EXPECT_EQ(memcmp(&back, &r, PACKET_SIZE - 1), 0) << line;
        uint8_t sum = 0;
        for (int k = 0; k < PACKET_SIZE - 1; k++)
            sum = (uint8_t)(sum + reinterpret_cast<const uint8_t *>(&r)[k]);
        EXPECT_EQ(back.checksum, (uint8_t)-sum) << line;
    }
}

TEST(Encode, BufferTooSmallGetsNothing) {
    QUELLBEAM_T r = example();
    // A size of 48 holds the digits but not the terminator, so 49 is the least that works.
    for (size_t size : {0, 1, 48}) {
        char line[64];
        memset(line, '#', sizeof line);
        EXPECT_EQ(encode(line, size, &r), 0) << size;
        EXPECT_EQ(std::string(line, sizeof line), std::string(sizeof line, '#')) << size;
    }
}
