// The fields' texts, written without a format parser, against printf's
// rendering of the same values, which the templates have always shown.
#include <gtest/gtest.h>

#include <stdio.h>

#include <random>
#include <string>

#include "text/fields.h"

// hex_digits is both the switch and the width: 0 means signed decimal, as DBM needs for -98, and
// any other value pads with zeros to that many digits.
static std::string printf_text(const FIELD_T &field, const QUELLBEAM_T &record) {
    char text[64];
    long value = field.value(&record);
    if (field.hex_digits)
        snprintf(text, sizeof text, "%0*lX", field.hex_digits, value);
    else
        snprintf(text, sizeof text, "%ld", value);
    return text;
}

TEST(Fields, TextsAreThoseOfPrintfForEveryField) {
    // The fixed seed gives the same packets on each run, so the packet number in a failure message
    // can be found again.
    std::mt19937 random(3);
    for (int i = 0; i < 20000; i++) {
        QUELLBEAM_T record;
        unsigned char *bytes = reinterpret_cast<unsigned char *>(&record);
        // All zero, all 0xFF, then random bytes.
        for (int k = 0; k < PACKET_SIZE; k++)
            bytes[k] = i == 0 ? 0 : i == 1 ? 0xFF : (unsigned char)random();
        for (const FIELD_T &field : FIELDS) {
            char text[32];
            int length = field_text(text, sizeof text, &field, &record);
            std::string expected = printf_text(field, record);
            ASSERT_EQ(std::string(text), expected) << field.name << " in packet " << i;
            ASSERT_EQ((size_t)length, expected.size()) << field.name;
        }
    }
}

// The size counts the terminator: 4 leaves room for 810 out of 81020304, and 1 for an empty text.
TEST(Fields, CutAtSizeMinusOne) {
    QUELLBEAM_T record = {};
    record.RID = 0x81020304;
    record.LQI = 0; // DBM -98
    const FIELD_T *rid = find_field("rid");
    const FIELD_T *dbm = find_field("DbM");
    ASSERT_TRUE(rid && dbm);
    char text[8] = "xxxxxxx";
    EXPECT_EQ(field_text(text, 4, rid, &record), 3);
    EXPECT_STREQ(text, "810");
    EXPECT_EQ(field_text(text, 3, dbm, &record), 2);
    EXPECT_STREQ(text, "-9");
    EXPECT_EQ(field_text(text, 1, dbm, &record), 0);
    EXPECT_STREQ(text, "");
    // With size 0 there is no room even for a terminator, so this byte must survive the call.
    text[0] = 'x';
    EXPECT_EQ(field_text(text, 0, dbm, &record), 0);
    EXPECT_EQ(text[0], 'x');
    // PKT works in templates but is no field of the packet, and RI shows that the start of a name
    // is not enough.
    EXPECT_EQ(find_field("PKT"), nullptr);
    EXPECT_EQ(find_field("RI"), nullptr);
}
