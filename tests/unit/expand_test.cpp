/*
 * Checks expand(), which fills the ${NAME} places of a template from a packet, the time, a packet
 * counter and further names that a caller may pass. The run() helper expands into a local buffer
 * and takes the text by the count expand() returns, so a wrong count spoils the comparison as
 * well. Expansion also has a side effect: the text is appended to ACTIVITY_LOG, which the later
 * tests read back or replace with something unusable. The expected times are T0 in UTC.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "scratch_dir.h"
#include "text/expand.h"

// 2023-11-14 22:13:20 UTC
static const int64_t T0 = 1700000000;

// Values such as 0x01 and 0x0A3C have leading zeros, so a hexadecimal text that lost its fixed
// width would show: LID must give 01, not 1.
static QUELLBEAM_T record_with(uint16_t pwr, uint8_t lqi) {
    QUELLBEAM_T r = {};
    r.LID = 0x01;
    r.CMD = 0xA2;
    r.IDE = 0x0B;
    r.PVE = 0xFF;
    r.LQI = lqi;
    r.RID = 0x8102A3F4;
    r.RNM = 0x05;
    r.TMS = 0x0A3C;
    r.CNT = 0x06;
    r.PWR = pwr;
    r.DI = 0x01;
    r.DIM = 0x0F;
    // An AD value joins its byte with two bits of AD_LOW and multiplies by 4: AD1 is (0x10 * 4 +
    // 0) * 4 = 256, AD4 is (0x40 * 4 + 3) * 4 = 1036.
    r.AD1 = 0x10;
    r.AD2 = 0x20;
    r.AD3 = 0x30;
    r.AD4 = 0x40;
    r.AD_LOW = 0xE4; // low bits 0, 1, 2, 3 for AD1 to AD4
    return r;
}

class Expand : public ScratchDir {
  protected:
    // GoogleTest builds a new fixture for each test, so a test may change this record without
    // affecting the others.
    QUELLBEAM_T record = record_with(512, 120);

    std::string run(const char *pattern, size_t size = 1024, int *count = nullptr,
                    bool *cut = nullptr) {
        // size must not exceed these 1024 bytes: expand() is told size, not the real length of the
        // buffer.
        char buffer[1024];
        int n = expand(buffer, size, pattern, T0, &record, cut);
        if (count) *count = n;
        return std::string(buffer, (size_t)n);
    }
};

// A name ends at the first closing brace: ${${PWR}} looks up "${PWR", finds nothing and leaves the
// last brace as text. Unknown names and unclosed places give no text.
TEST_F(Expand, Templates) {
    packets = 5;
    struct {
        const char *pattern;
        std::string text;
    } cases[] = {
        {"[${TIM}] ${PWR} mV, ${LQI} (${DBM} dBm)", "[2023-11-14 22:13:20] 512 mV, 120 (-56 dBm)"},
        {"${pwr} ${Pwr} ${PWR}", "512 512 512"},
        {"a${}b${XYZ}c", "abc"},
        {"abc${PWR", "abc"},
        {"abc${PWR}${", "abc512"},
        {"$${PWR}", "$512"},
        {"{PWR} $PWR $ }", "{PWR} $PWR $ }"},
        {"${LID}${CMD}${IDE}${PVE}", "01A20BFF"},
        {"${RID} ${RNM} ${TMS} ${CNT}", "8102A3F4 05 0A3C 06"},
        {"${DI} ${DIM}", "01 0F"},
        {"${AD1} ${AD2} ${AD3} ${AD4}", "256 516 776 1036"},
        {"${PKT} packets", "5 packets"},
        {"${${PWR}}", "}"},
        {"${PWR}${PWR}", "512512"},
        {"${ PWR}", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        int count;
        EXPECT_EQ(run(c.pattern, 1024, &count), c.text) << c.pattern;
        EXPECT_EQ((size_t)count, c.text.size()) << c.pattern;
    }
}

TEST_F(Expand, NamesLongerThan31CharactersMatchNothing) {
    std::string forty = "${PWR" + std::string(37, 'X') + "}";
    EXPECT_EQ(run(forty.c_str()), "");
    // Only the first 31 characters of a name are used.
    std::string cut_to_pwr = "${PWR" + std::string(26, ' ') + "}";
    EXPECT_EQ(run(cut_to_pwr.c_str()), "");
}

// A program beside the monitor names more: matched as the packet's names
// are, after them, so that none of the packet's is ever hidden.
TEST_F(Expand, FurtherNamesAfterThePacketsOwn) {
    // The third entry repeats a name of the packet, whose own 512 must win over "hidden".
    const EXTRA_VALUE_T extras[] = {{"EVENT", "silent"}, {"AGE", "61"}, {"PWR", "hidden"}};
    char buffer[256];
    int n = expand(buffer, sizeof buffer, "${EVENT} ${age} ${Event} ${PWR} ${RID} ${NONE}.", T0,
                   &record, nullptr, extras, 3);
    EXPECT_EQ(std::string(buffer, (size_t)n), "silent 61 silent 512 8102A3F4 .");
    n = expand(buffer, sizeof buffer, "${EVENT}.", T0, &record);
    EXPECT_EQ(std::string(buffer, (size_t)n), ".");
}

TEST_F(Expand, DbmAndAdValues) {
    struct {
        uint8_t lqi;
        const char *dbm;
    } dbm[] = {{0, "-98"}, {10, "-95"}, {120, "-56"}, {255, "-9"}, {1, "-98"}, {140, "-49"}};
    for (const auto &c : dbm) {
        record.LQI = c.lqi;
        EXPECT_EQ(run("${DBM}"), c.dbm) << (int)c.lqi;
    }
    record.AD1 = 0xFF;
    record.AD_LOW = 0x03;
    EXPECT_EQ(run("${AD1}"), std::to_string((255 * 4 + 3) * 4));
    record.AD1 = 0x00;
    // 0xFC clears only the two bits of AD1, which gives 0, while AD4 keeps its 3 and stays at
    // 1036.
    record.AD_LOW = 0xFC;
    EXPECT_EQ(run("${AD1} ${AD4}"), "0 1036");
    record.AD4 = 0xFF;
    record.AD_LOW = 0xC0;
    EXPECT_EQ(run("${AD4}"), "4092");
    record.PWR = 65535;
    record.RID = 0xFFFFFFFF;
    record.TMS = 0xFFFF;
    EXPECT_EQ(run("${PWR} ${RID} ${TMS}"), "65535 FFFFFFFF FFFF");
}

// Size 4 leaves three characters beside the terminator, so 512 fits whole but ab512 becomes ab5. A
// place that gives no text loses nothing, so abc${XYZ} does not count as cut.
TEST_F(Expand, OutputIsCutAtSizeMinusOne) {
    struct {
        const char *pattern;
        size_t size;
        std::string text;
        bool cut;
    } cases[] = {
        {"abcdef", 4, "abc", true},     {"abc", 4, "abc", false},
        {"ab${PWR}", 4, "ab5", true},   {"${PWR}", 4, "512", false},
        {"abc${XYZ}", 4, "abc", false}, {"abc${PWR}", 4, "abc", true},
        {"anything", 1, "", true},      {"", 1, "", false},
        {"abc${PWR", 4, "abc", false},  {"${TIM}", 11, "2023-11-14", true},
    };
    for (const auto &c : cases) {
        int count;
        bool cut;
        EXPECT_EQ(run(c.pattern, c.size, &count, &cut), c.text) << c.pattern << " " << c.size;
        EXPECT_EQ(cut, c.cut) << c.pattern << " " << c.size;
    }
}

// The log gets the text as cut, down to an empty entry for size 1. Each entry adds its own line
// feed, hence the blank line after a text that ends in one. Size 0 logs nothing.
TEST_F(Expand, EveryCallLeavesOneLogEntry) {
    run("first ${PWR} mV");
    run("abcdef", 4);
    run("cut away", 1);
    run("ends in a line feed\n");
    int count = 1;
    char unused[1];
    count = expand(unused, 0, "never logged", T0, &record);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(read_file(ACTIVITY_LOG), "[2023-11-14 22:13:20] first 512 mV\n"
                                       "[2023-11-14 22:13:20] abc\n"
                                       "[2023-11-14 22:13:20] \n"
                                       "[2023-11-14 22:13:20] ends in a line feed\n"
                                       "\n");
}

TEST_F(Expand, LogIsAppendedToAndCreatedAnew) {
    write_file(ACTIVITY_LOG, "kept\n");
    run("one");
    // A log handle kept open across calls would go on writing to the removed file, and the read
    // below would find no new one.
    ASSERT_EQ(unlink(ACTIVITY_LOG), 0);
    run("two");
    EXPECT_EQ(read_file(ACTIVITY_LOG), "[2023-11-14 22:13:20] two\n");
}

TEST_F(Expand, UnusableLogCostsOnlyTheEntry) {
    ASSERT_EQ(mkdir(ACTIVITY_LOG, 0755), 0);
    EXPECT_EQ(run("still ${PWR}"), "still 512");
    ASSERT_EQ(rmdir(ACTIVITY_LOG), 0);
    // Unlike the directory, /dev/full can be opened and fails only when the data is written out.
    ASSERT_EQ(symlink("/dev/full", ACTIVITY_LOG), 0);
    EXPECT_EQ(run("still ${LQI}"), "still 120");
    ASSERT_EQ(unlink(ACTIVITY_LOG), 0);
    ASSERT_EQ(mkfifo(ACTIVITY_LOG, 0644), 0); // no reader: must not block
    EXPECT_EQ(run("still ${DBM}"), "still -56");
}
