// The programs' one channel for their messages: a line with its line end on
// standard error, or without it to the taker that say_to names, cut at the
// buffer; and the message said once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/capture/say.h"

static std::vector<std::string> taken;

static void take(const char *line) {
    taken.push_back(line);
}

TEST(Say, ToStandardErrorOrTheTaker) {
    testing::internal::CaptureStderr();
    say("quellbeam-decode: read(\"%s\"): %s", "a.txt", "No such file");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "quellbeam-decode: read(\"a.txt\"): No such file\n");
    taken.clear();
    say_to(take);
    testing::internal::CaptureStderr();
    say("quellbeam-senders: %d lines", 3);
    std::string longest(SAY_SIZE * 2, 'x');
    say("%s", longest.c_str());
    say_to(NULL);
    say("back");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "back\n");
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0], "quellbeam-senders: 3 lines");
    EXPECT_EQ(taken[1], longest.substr(0, SAY_SIZE - 2));
}

TEST(Say, OnceWhileNotSaid) {
    taken.clear();
    say_to(take);
    bool said = false;
    EXPECT_TRUE(say_once(&said, "gone %s", "once"));
    EXPECT_TRUE(said);
    EXPECT_FALSE(say_once(&said, "gone %s", "twice"));
    said = false;
    EXPECT_TRUE(say_once(&said, "gone %s", "again"));
    say_to(NULL);
    EXPECT_EQ(taken, (std::vector<std::string>{"gone once", "gone again"}));
}
