/*
 * Turns lines of 48 hex digits into records and checks the result that decode returns, which is
 * the sum of the 24 bytes modulo 256 and so 0 for a good line. The lines built here end in a byte
 * that brings the sum to 0, except where a bad sum is the point. The fields are then read from the
 * record.
 */
#include <gtest/gtest.h>

#include <string>

#include "link/packet.h"

// Builds a 48-digit line from 23 bytes and appends the byte that makes the
// sum 0.
static std::string packet_line(const uint8_t (&bytes)[23]) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string line;
    uint8_t sum = 0;
    for (uint8_t b : bytes) {
        line += HEX[b >> 4];
        line += HEX[b & 15];
        sum = (uint8_t)(sum + b);
    }
    // Negation modulo 256 brings the total to 0: the bytes of the big-endian test sum to 0xEB, so
    // the check byte is 0x15.
    uint8_t check = (uint8_t)-sum;
    line += HEX[check >> 4];
    line += HEX[check & 15];
    return line;
}

TEST(Decode, AllZeroDigitsPass) {
    QUELLBEAM_T record;
    EXPECT_EQ(decode(std::string(48, '0').c_str(), &record), 0);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&record);
    for (int i = 0; i < PACKET_SIZE; i++)
        EXPECT_EQ(bytes[i], 0) << i;
}

TEST(Decode, MultiByteFieldsAreBigEndianOnTheLine) {
    const uint8_t bytes[23] = {0x01, 0x02, 0x03, 0x04, 0x78, 0x81, 0x02, 0x03,
                               0x04, 0x05, 0x12, 0x34, 0x06, 0x0B, 0xB8, 0x00,
                               0x01, 0x0F, 0x10, 0x20, 0x30, 0x40, 0x1B};
    QUELLBEAM_T record;
    ASSERT_EQ(decode(packet_line(bytes).c_str(), &record), 0);
    EXPECT_EQ(record.LID, 0x01);
    EXPECT_EQ(record.CMD, 0x02);
    EXPECT_EQ(record.IDE, 0x03);
    EXPECT_EQ(record.PVE, 0x04);
    EXPECT_EQ(record.LQI, 0x78);
    // The plus hands EXPECT_EQ a temporary copy, since the macro takes its arguments by reference
    // and a reference cannot bind to a misaligned packed field.
    EXPECT_EQ(+record.RID, 0x81020304u);
    EXPECT_EQ(record.RNM, 0x05);
    EXPECT_EQ(+record.TMS, 0x1234);
    EXPECT_EQ(record.CNT, 0x06);
    EXPECT_EQ(+record.PWR, 3000);
    EXPECT_EQ(record.DI, 0x01);
    EXPECT_EQ(record.DIM, 0x0F);
    EXPECT_EQ(record.AD1, 0x10);
    EXPECT_EQ(record.AD4, 0x40);
    EXPECT_EQ(record.AD_LOW, 0x1B);
}

TEST(Decode, BadChecksumReturnsTheSum) {
    std::string line(48, '0');
    line[47] = '1';
    QUELLBEAM_T record;
    EXPECT_EQ(decode(line.c_str(), &record), 0x01);
    // A sum with its high bit set must come back as 254, not as -2 from a sign extension.
    line[46] = 'F';
    line[47] = 'E';
    EXPECT_EQ(decode(line.c_str(), &record), 0xFE);
}

// Each pair converts as strtol(pair, NULL, 16) alone would; the last pair is
// chosen so that the sum comes to 0 and the stored byte can be read back.
TEST(Decode, PairsConvertAsStrtolDoes) {
    struct {
        const char *pair;
        uint8_t stored;
    } cases[] = {
        {"0x", 0x00}, {"-1", 0xFF}, {"7Z", 0x07}, {"ff", 0xFF}, {"FF", 0xFF}, {"aB", 0xAB},
        {" 5", 0x05}, {"+9", 0x09}, {"ZZ", 0x00}, {"-F", 0xF1}, {"1-", 0x01}, {"\t7", 0x07},
    };
    // For "-F", strtol gives -15, stored as 0xF1; the check byte 0x0F then brings the sum to 0.
    for (const auto &c : cases) {
        std::string line = std::string(c.pair) + std::string(44, '0');
        static const char HEX[] = "0123456789ABCDEF";
        uint8_t check = (uint8_t)-c.stored;
        line += HEX[check >> 4];
        line += HEX[check & 15];
        QUELLBEAM_T record;
        EXPECT_EQ(decode(line.c_str(), &record), 0) << c.pair;
        EXPECT_EQ(record.LID, c.stored) << c.pair;
    }
}
