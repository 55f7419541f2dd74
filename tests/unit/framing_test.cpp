#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/framing.h"

// Runs a byte stream through the framer and lists what it completed: the
// text of each framed line, or "<overlong>".
static std::vector<std::string> frame_all(const std::string &stream) {
    FRAME_T frame = {};
    std::vector<std::string> events;
    for (unsigned char byte : stream) {
        switch (frame_byte(&frame, byte)) {
        case FRAME_NONE:
            break;
        case FRAME_LINE:
            EXPECT_EQ((size_t)frame.length, std::string(frame.line).size());
            events.push_back(frame.line);
            break;
        case FRAME_OVERLONG:
            events.push_back("<overlong>");
            break;
        }
    }
    return events;
}

using Events = std::vector<std::string>;

TEST(Framing, LinesAndTheBytesAroundThem) {
    struct {
        const char *name;
        std::string stream;
        Events events;
    } cases[] = {
        {"cr lf: the lf falls outside any line", ":AB\r\n:CD\r\n", {"AB", "CD"}},
        {"noise before the colon is skipped", "xyz\r\n123:AB\n", {"AB"}},
        {"colon then line end: empty text", ":\r", {""}},
        {"a second colon is text", ":AB:CD\r", {"AB:CD"}},
        {"0x7F is text, 0x1F ends", std::string(":A\x7F\x1F", 4), {"A\x7F"}},
        {"a byte from 0x80 ends the line", ":AB\x80:CD\xFF", {"AB", "CD"}},
        {"NUL ends the line", std::string(":AB\0", 4), {"AB"}},
        {"no line end yet: nothing", ":ABCDEF", {}},
        {"space is text", ": A \n", {" A "}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(frame_all(c.stream), c.events) << c.name;
}

TEST(Framing, LengthLimit) {
    std::string longest(255, 'A');
    EXPECT_EQ(frame_all(":" + longest + "\r"), Events{longest});
    // 300 characters: rejected at the 256th, the rest skipped up to the next colon.
    EXPECT_EQ(frame_all(":" + std::string(300, 'B') + "\r:OK\r"), (Events{"<overlong>", "OK"}));
    // The skipped tail may hold a colon: it opens a new line.
    EXPECT_EQ(frame_all(":" + std::string(256, 'C') + "xx:NEW\r"), (Events{"<overlong>", "NEW"}));
}
