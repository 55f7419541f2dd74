/*
 * Checks how command-line arguments become an OPTIONS_T, and how the text of an interval becomes a
 * number. Most tests go through parse, which builds an argv as main would get it and returns the
 * verdict together with the options. The values are compared after a refusal as well, so the tests
 * also fix what a failed parse leaves behind.
 */
#include <gtest/gtest.h>

#include <limits.h>

#include <string>
#include <vector>

#include "app/options.h"

struct Parsed {
    bool ok;
    OPTIONS_T options;
};

// The options point into the arguments, so these live on after the call.
static std::vector<std::string> arguments;

// Each call replaces arguments, so option texts from an earlier result must not be read after the
// next call.
static Parsed parse(std::vector<std::string> args) {
    arguments = args;
    arguments.insert(arguments.begin(), "quellbeam");
    // Pointers are taken only after the insert, which may move the strings. No null pointer ends
    // the list, so the parser has to go by the count.
    std::vector<char *> argv;
    for (auto &a : arguments)
        argv.push_back(&a[0]);
    // Left without values, so the defaults that the tests expect must come from parse_options
    // itself.
    Parsed p;
    p.ok = parse_options(&p.options, (int)argv.size(), argv.data());
    return p;
}

TEST(Options, Defaults) {
    Parsed p = parse({"ttyUSB0"});
    ASSERT_TRUE(p.ok);
    EXPECT_STREQ(p.options.port, "/dev/ttyUSB0");
    EXPECT_EQ(p.options.shell, nullptr);
    EXPECT_STREQ(p.options.title, "quellbeam");
    EXPECT_EQ(p.options.interval, 15);
    EXPECT_FALSE(p.options.dump);
}

// An option takes the next argument whatever it looks like, so -title -dump sets a title and no
// dump. As the last argument it has no value and changes nothing, a repeated option keeps its last
// value, and a missing or second port is refused.
TEST(Options, CommandLines) {
    struct {
        std::vector<std::string> args;
        bool ok;
        const char *title;
        int interval;
        bool dump;
    } cases[] = {
        {{}, false, "quellbeam", 15, false},
        {{"COM3", "-interval"}, true, "quellbeam", 15, false},
        {{"-interval", "5", "-x", "COM3"}, false, "quellbeam", 5, false},
        {{"COM3", "COM4"}, false, "quellbeam", 15, false},
        {{"-title", "-dump", "COM3"}, true, "-dump", 15, false},
        {{"-interval", "abc", "COM3"}, true, "quellbeam", 0, false},
        {{"-Dump", "COM3"}, false, "quellbeam", 15, false},
        {{"-", "COM3"}, false, "quellbeam", 15, false},
        {{"COM3", "-dump", "-interval", "3", "-interval", "7"}, true, "quellbeam", 7, true},
        {{"-title", "a", "-title", "b", "COM3"}, true, "b", 15, false},
        {{"-interval", "9"}, false, "quellbeam", 9, false},
        {{"COM3", "-title"}, true, "quellbeam", 15, false},
    };
    for (const auto &c : cases) {
        std::string name;
        for (const auto &a : c.args)
            name += a + " ";
        Parsed p = parse(c.args);
        EXPECT_EQ(p.ok, c.ok) << name;
        EXPECT_STREQ(p.options.title, c.title) << name;
        EXPECT_EQ(p.options.interval, c.interval) << name;
        EXPECT_EQ(p.options.dump, c.dump) << name;
    }
}

TEST(Options, ShellTemplateIsTheArgumentItself) {
    Parsed p = parse({"-shell", "", "COM3"});
    ASSERT_TRUE(p.ok);
    // An empty template differs from none: null selects the message, while "" is still run as a
    // command.
    ASSERT_NE(p.options.shell, nullptr);
    EXPECT_STREQ(p.options.shell, "");
    p = parse({"COM3", "-shell", "-echo ${PKT}"});
    ASSERT_NE(p.options.shell, nullptr);
    EXPECT_STREQ(p.options.shell, "-echo ${PKT}");
}

TEST(Options, PortPath) {
    EXPECT_STREQ(parse({"ttyACM1"}).options.port, "/dev/ttyACM1");
    EXPECT_STREQ(parse({"/dev/serial/by-id/usb-x"}).options.port, "/dev/serial/by-id/usb-x");
    EXPECT_STREQ(parse({"./link"}).options.port, "./link");
    std::string long_name(400, 'n');
    // The limit of 255 characters includes the prefix, so 5 for /dev/ and 250 of the 400 letters
    // remain.
    EXPECT_EQ(std::string(parse({long_name}).options.port), ("/dev/" + long_name).substr(0, 255));
}

// Conversion skips leading white space, takes one sign and stops at the first character that is no
// digit, so "0x10" gives 0. Larger values stop at the 32-bit limits, even those of 20 digits that
// would overflow 64 bits.
TEST(Options, IntervalConvertsAsAtoiClamped) {
    struct {
        const char *text;
        int32_t value;
    } cases[] = {
        {"15", 15},
        {"  \t\n42", 42},
        {"+7", 7},
        {"-3", -3},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"0x10", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"-99999999999999999999", INT32_MIN},
    };
    for (const auto &c : cases)
        EXPECT_EQ(to_interval(c.text), c.value) << '"' << c.text << '"';
}
