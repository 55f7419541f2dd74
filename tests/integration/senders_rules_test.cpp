// quellbeam-senders -senders-file through the real program: a faulty file
// is said with its file and line and nothing starts; each sender is judged
// by its own rules (never silent, silent after its own time, its own low
// in its state and its forecast); a retired sender is kept in -state as
// retired; SIGHUP reads the file again while a live input is read, and a
// faulty new file keeps the rules as they were.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>

#include "senders_lines.h"

static const int64_t T0 = 1798000000;
static const char COMMAND[] = "echo \"event ${EVENT} ${RID}\"";

static void write_file(const std::string &path, const std::string &text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The senders of a -json run of capture, by RID.
static std::map<std::string, std::map<std::string, std::string>>
senders_of(const std::string &dir, const std::string &rules, const std::string &capture) {
    write_file(dir + "/senders.toml", rules);
    write_file(dir + "/capture.txt", capture);
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY,
                              {"-json", "-senders-file", "senders.toml", "capture.txt"}, dir, UTC);
    EXPECT_TRUE(wait_exit(run, 20000));
    EXPECT_EQ(exit_status(run), 0) << run.errors;
    std::map<std::string, std::map<std::string, std::string>> senders;
    for (const std::string &line : lines_of(run.output)) {
        std::map<std::string, std::string> fields = json_fields(line);
        if (fields.count("RID")) senders[fields["RID"]] = fields;
    }
    return senders;
}

TEST(SendersRules, AFaultyFileIsSaidWithItsLineAndNothingStarts) {
    const struct {
        std::string text;
        const char *said; // after "quellbeam-senders: senders.toml:"
    } CASES[] = {
        {"[81000001]\nname = \"Cellar\n", "2: "},
        {"[81000001]\nname = \"Cellar\"\ncolour = \"red\"\n", "3: no such field: colour"},
        {"[81000001]\n\nsilent = \"10 min\"\n", "3: silent: "},
        {"[8100001]\nname = \"Cellar\"\n", "1: not a RID: 8100001"},
        {"[8100000G]\n", "1: not a RID: 8100000G"},
        {"[81000001]\n[81000002]\n[81000001]\n", "3: "},
        {"[8100A3C1]\nname = \"a\"\n[8100a3c1]\nname = \"b\"\n",
         "3: a sender named twice: 8100a3c1"},
        {"[81000001]\nname = \"" + std::string(64, 'x') + "\"\n",
         "2: name: a text of 1 to 63 bytes"},
        {"[81000001]\nlow = \"2300\"\n", "2: low: mV, 0 to 65535"},
        {"[81000001]\nretired = 1\n", "2: retired: true or false"},
    };
    std::string dir = scratch_dir();
    write_file(dir + "/capture.txt", echo_of(T0, {0x81000001, 1, 100, 3000}));
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.text);
        write_file(dir + "/senders.toml", c.text);
        RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY,
                                  {"-senders-file", "senders.toml", "capture.txt"}, dir, UTC);
        ASSERT_TRUE(wait_exit(run, 10000));
        EXPECT_EQ(exit_status(run), 2);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errors.rfind(std::string("quellbeam-senders: senders.toml:") + c.said, 0), 0u)
            << run.errors;
        EXPECT_EQ(lines_of(run.errors).size(), 1u) << run.errors;
    }
}

// Sender 1 is never silent, 2 silent after its own 10 minutes, 3 low by
// its own limit, 4 as the options have it; 5, heard last, makes the end.
TEST(SendersRules, EachSenderIsJudgedByItsOwnRules) {
    static const char RULES[] = "[81000001]\nsilent = \"never\"\n"
                                "[81000002]\nsilent = \"10m\"\n"
                                "[81000003]\nlow = 2600\n";
    std::string dir = scratch_dir();
    for (int64_t after : {599, 601}) {
        SCOPED_TRACE(after);
        std::string capture = echo_of(T0 - 86400, {0x81000001, 1, 100, 3000});
        capture += echo_of(T0, {0x81000002, 1, 100, 3000});
        capture += echo_of(T0, {0x81000003, 1, 100, 2500});
        capture += echo_of(T0, {0x81000004, 1, 100, 2500});
        capture += echo_of(T0 + after, {0x81000005, 1, 100, 3000});
        auto senders = senders_of(dir, RULES, capture);
        ASSERT_EQ(senders.size(), 5u);
        EXPECT_EQ(senders["81000001"]["state"], "ok");
        EXPECT_EQ(senders["81000002"]["state"], after > 600 ? "silent" : "ok");
        EXPECT_EQ(senders["81000003"]["state"], "low");
        EXPECT_EQ(senders["81000004"]["state"], "ok");
    }
}

// Two senders of the same falling battery, 100 mV a day down to 2800 mV:
// the one with its own low of 2700 mV reaches it in a day.
TEST(SendersRules, TheForecastIsOfTheSendersOwnLow) {
    std::string capture;
    for (int step = 0; step <= 48; step++) {
        int64_t time = T0 + step * 3600;
        uint16_t mv = (uint16_t)(3000 - step * 100 / 24);
        capture += echo_of(time, {0x81000001, (uint16_t)step, 100, mv});
        capture += echo_of(time, {0x81000002, (uint16_t)step, 100, mv});
    }
    auto senders = senders_of(scratch_dir(), "[81000001]\nlow = 2700\n", capture);
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_NEAR(atof(senders["81000001"]["low_in_days"].c_str()), 1.0, 0.1);
    EXPECT_GT(atof(senders["81000002"]["low_in_days"].c_str()), 3.0);
}

// The state written by a run says which senders its rules retired; a file
// of an earlier run without the field loads, as that run's senders were
// not.
TEST(SendersRules, ARetiredSenderIsKeptAsRetired) {
    std::string dir = scratch_dir();
    write_file(dir + "/senders.toml", "[81000002]\nretired = true\n");
    write_file(dir + "/capture.txt",
               echo_of(T0, {0x81000001, 1, 100, 3000}) + echo_of(T0, {0x81000002, 1, 100, 3000}));
    RUN_T run = start_program(
        QUELLBEAM_SENDERS_BINARY,
        {"-senders-file", "senders.toml", "-state", "state", "-json", "capture.txt"}, dir, UTC);
    ASSERT_TRUE(wait_exit(run, 10000));
    EXPECT_EQ(exit_status(run), 0) << run.errors;
    std::vector<std::string> lines = lines_of(read_file(dir + "/state"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[1].find("\"rid\":\"81000001\""), std::string::npos);
    EXPECT_NE(lines[1].find("\"retired\":false"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\"retired\":true"), std::string::npos) << lines[2];
    // Without the field, and without the file: no longer retired.
    write_file(dir + "/state", lines[0] + "\n" + replace_all(lines[1], ",\"retired\":false", "") +
                                   "\n" + replace_all(lines[2], ",\"retired\":true", "") + "\n" +
                                   lines[3] + "\n");
    RUN_T again = start_program(QUELLBEAM_SENDERS_BINARY,
                                {"-state", "state", "-json", "capture.txt"}, dir, UTC);
    ASSERT_TRUE(wait_exit(again, 10000));
    EXPECT_EQ(exit_status(again), 0) << again.errors;
    EXPECT_EQ(again.errors, "");
    EXPECT_EQ(read_file(dir + "/state").find("\"retired\":true"), std::string::npos);
}

// A new file in the old one's place in one step, as an editor saves it:
// the program never reads it half written.
static void replace_file(const std::string &path, const std::string &text) {
    write_file(path + ".new", text);
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
}

static size_t occurrences(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        count++;
    return count;
}

static void write_input(RUN_T &run, const std::string &bytes) {
    ASSERT_EQ(write(run.in, bytes.data(), bytes.size()), (ssize_t)bytes.size());
}

// A sender of 2500 mV under its own low of 2000 mV, then of 2600 mV by the
// file read again: low at once, without a packet; a faulty file keeps the
// 2600 mV; the file of 2000 mV again makes it ok.
TEST(SendersRules, SighupReadsTheFileAgain) {
    std::string dir = scratch_dir();
    std::string rules = dir + "/senders.toml";
    write_file(rules, "[81000001]\nlow = 2000\n");
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY,
                              {"-senders-file", rules, "-shell", COMMAND, "-state", "state"}, dir,
                              UTC, true);
    write_input(run, echo_of(time(NULL), {0x81000001, 1, 100, 2500}));
    write_input(run, echo_of(time(NULL), {0x81000002, 1, 100, 3000}));
    // Saved at a tick of the live input: SIGHUP is its own now.
    ASSERT_TRUE(wait_until(
        [&] { return read_file(dir + "/state").find("81000002") != std::string::npos; }));
    auto reload = [&](const std::string &text, const std::string &said) {
        replace_file(rules, text);
        kill(run.pid, SIGHUP);
        return read_until(run, said, 10000);
    };
    ASSERT_TRUE(reload("[81000001]\nlow = 2600\n", "event low 81000001")) << run.output;
    EXPECT_NE(run.errors.find("quellbeam-senders: the senders file was read again (senders: 1)"),
              std::string::npos)
        << run.errors;
    // Twice: once the second is said, the first one's tick is over, and
    // its events with it.
    size_t kept = 0;
    for (int times = 1; times <= 2; times++) {
        replace_file(rules, "[81000001]\nlow = 2000\nlow = 2100\n");
        kill(run.pid, SIGHUP);
        size_t before = kept;
        ASSERT_TRUE(wait_until([&] {
            (void)read_until(run, "\x01", 100); // reads standard error too
            kept = occurrences(run.errors, "quellbeam-senders: the senders file is kept as it was");
            return kept > before;
        })) << run.errors;
    }
    EXPECT_NE(run.errors.find("quellbeam-senders: " + rules + ":3: "), std::string::npos)
        << run.errors;
    EXPECT_EQ(run.output.find("event ok"), std::string::npos) << run.output;
    ASSERT_TRUE(reload("[81000001]\nlow = 2000\n", "event ok 81000001")) << run.output;
    kill(run.pid, SIGTERM);
    ASSERT_TRUE(wait_exit(run, 10000));
    EXPECT_EQ(exit_status(run), 128 + SIGTERM);
}
