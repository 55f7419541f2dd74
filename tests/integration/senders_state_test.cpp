// quellbeam-senders -state: the senders kept across a stop and a start, so
// that one that stopped while the program was away is said silent once,
// with its true age, and the values go on as in one run; a save killed at
// any moment leaves a whole state; a file that is no state is moved aside;
// a state that cannot be saved is said once; a capture read again counts
// once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <regex>

#include "senders_lines.h"

static const char COMMAND[] = "echo \"event ${EVENT} ${RID} ${AGE}\"";
static const char HEAD[] = "quellbeam-senders state 1\n";

static void write_input(RUN_T &run, const std::string &bytes) {
    ASSERT_EQ(write(run.in, bytes.data(), bytes.size()), (ssize_t)bytes.size());
}

static void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

static size_t count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        n++;
    return n;
}

// The stamp of the result line of the event "EVENT RID", and its age; false
// when it is not there.
static bool event(const std::string &output, const std::string &words, int64_t *stamp,
                  int64_t *age) {
    std::regex line("\\[([0-9: -]+)\\] system\\(\"echo \"event " + words +
                    " ([0-9]+)\"\"\\) = 0\n");
    std::smatch found;
    if (!std::regex_search(output, found, line)) return false;
    struct tm utc = {};
    strptime(found[1].str().c_str(), "%Y-%m-%d %H:%M:%S", &utc);
    *stamp = timegm(&utc);
    *age = atoll(found[2].str().c_str());
    return true;
}

static size_t events(const std::string &output, const std::string &words) {
    return count(output, "system(\"echo \"event " + words);
}

// The lines of output that are JSON objects: the senders, then the totals.
static std::vector<std::string> json_lines(const std::string &output) {
    std::vector<std::string> objects;
    for (const std::string &line : lines_of(output))
        if (!line.empty() && line[0] == '{') objects.push_back(line);
    return objects;
}

// A sender's -json object without what depends on the moment of the end.
static std::map<std::string, std::string> lasting(const std::string &line) {
    std::map<std::string, std::string> fields = json_fields(line);
    fields.erase("age_s");
    fields.erase("state");
    return fields;
}

// Each line of a state file without what the alerts knew: all that
// SENDER_T keeps, its history, and the totals.
static std::vector<std::string> kept_values(const std::string &state) {
    static const std::regex MARKS(",\"(said_[a-z]+|seen_last)\":[^,]*");
    std::vector<std::string> kept;
    for (std::string line : lines_of(state))
        kept.push_back(std::regex_replace(line, MARKS, ""));
    return kept;
}

static bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

static void remove_dir(const std::string &dir) {
    (void)!system(("chmod -R u+w '" + dir + "'; rm -rf '" + dir + "'").c_str());
}

// Four senders heard until t0: 1 goes on after the restart, 2 stops 4 s
// before it and falls silent while the program is away, 3 fell silent and
// was said so before the stop, 4 is low and was said so. -silent 5.
TEST(SendersState, ARestartGoesOnAsOneRun) {
    std::string dir = scratch_dir();
    std::string state = dir + "/state";
    int64_t t0 = time(NULL);
    std::string before;
    // Sender 3 is silent at once; sender 2 only SILENT - 14 s after t0, so
    // that the first run has ended by then even on a loaded machine, and 1
    // and 4 long after the second run has had their packets.
    const int64_t SILENT = 20;
    const int64_t LAST[] = {t0, t0 - 14, t0 - 80, t0 - 4};
    for (int k = 0; k < 4; k++)
        for (int i = 2; i >= 0; i--)
            before += echo_of(LAST[k] - 2 * i, {0x81000001u + k, (uint16_t)(3 - i), 100,
                                                (uint16_t)(k == 3 ? 2100 : 3000)});
    std::vector<std::string> args = {
        "-silent", std::to_string(SILENT), "-shell", COMMAND, "-json", "-state", state};

    RUN_T first = start_program(QUELLBEAM_SENDERS_BINARY, args, dir, UTC, true);
    write_input(first, before);
    // Saved with its four senders once 3 turned silent and 4 low.
    ASSERT_TRUE(read_until(first, "event silent 81000003 ", 10000)) << first.output;
    ASSERT_TRUE(wait_until([&] {
        std::string text = read_file(state);
        return count(text, "\"rid\"") == 4 && text.find("\"lines\":12,") != std::string::npos &&
               text.find("\"said_silent\":true") != std::string::npos;
    }));
    kill(first.pid, SIGTERM);
    ASSERT_TRUE(wait_exit(first, 10000));
    EXPECT_EQ(exit_status(first), 128 + SIGTERM);
    EXPECT_EQ(first.errors, "");
    EXPECT_EQ(events(first.output, "low 81000004"), 1u) << first.output;

    // Sender 2 falls silent while the program is away.
    ASSERT_TRUE(wait_until([&] { return time(NULL) > LAST[1] + SILENT; }));
    int64_t launched = time(NULL);
    RUN_T second = start_program(QUELLBEAM_SENDERS_BINARY, args, dir, UTC, true);
    ASSERT_TRUE(read_until(second, "event silent 81000002 ", 10000)) << second.output;
    int64_t started = time(NULL);
    std::string after;
    for (int i = 1; i <= 3; i++)
        after += echo_of(started + i - 1, {0x81000001u, (uint16_t)(3 + i), 100, 3000}) +
                 echo_of(started + i - 1, {0x81000004u, (uint16_t)(3 + i), 100, 2100});
    write_input(second, after);
    close_input(second);
    ASSERT_TRUE(wait_exit(second, 10000));
    EXPECT_EQ(exit_status(second), 0);
    EXPECT_EQ(second.errors, "");
    int64_t stamp, age;
    ASSERT_TRUE(event(second.output, "silent 81000002", &stamp, &age)) << second.output;
    EXPECT_EQ(age, stamp - LAST[1]) << "its true age";
    EXPECT_LE(stamp, launched + 1) << "said within a second of the start";
    // Once each: no event said before the stop again, none missed.
    EXPECT_EQ(events(second.output, "silent 81000002"), 1u) << second.output;
    EXPECT_EQ(events(second.output, "silent 81000003"), 0u) << second.output;
    EXPECT_EQ(events(second.output, "low 81000004"), 0u) << second.output;
    EXPECT_EQ(events(second.output, "back"), 0u) << second.output;

    // One run over the same packets has the same values.
    std::string whole = dir + "/whole";
    RUN_T one = run_with_input(QUELLBEAM_SENDERS_BINARY,
                               {"-silent", std::to_string(SILENT), "-json", "-state", whole},
                               before + after, UTC);
    EXPECT_EQ(exit_status(one), 0);
    std::vector<std::string> restarted = json_lines(second.output),
                             straight = json_lines(one.output);
    ASSERT_EQ(restarted.size(), 5u) << second.output;
    ASSERT_EQ(straight.size(), 5u) << one.output;
    for (size_t i = 0; i < 4; i++)
        EXPECT_EQ(lasting(restarted[i]), lasting(straight[i])) << restarted[i];
    EXPECT_EQ(restarted[4], straight[4]);
    EXPECT_EQ(kept_values(read_file(state)), kept_values(read_file(whole)));

    // Heard again after another restart: back, with the age it had, once.
    RUN_T third = start_program(QUELLBEAM_SENDERS_BINARY, args, dir, UTC, true);
    int64_t again = time(NULL);
    write_input(third, echo_of(again, {0x81000002u, 9, 100, 3000}));
    ASSERT_TRUE(read_until(third, "event back 81000002 ", 10000)) << third.output;
    close_input(third);
    ASSERT_TRUE(wait_exit(third, 10000));
    ASSERT_TRUE(event(third.output, "back 81000002", &stamp, &age)) << third.output;
    EXPECT_EQ(age, again - LAST[1]);
    EXPECT_EQ(events(third.output, "silent 81000002"), 0u) << third.output;
    remove_dir(dir);
}

// A whole state as the program reads it: its senders' count, or -1 when it
// does not take the file as a state.
static int senders_loaded(const std::string &state) {
    RUN_T load =
        run_with_input(QUELLBEAM_SENDERS_BINARY, {"-json", "-state", state, "/dev/null"}, "", UTC);
    if (exit_status(load) != 0 || !load.errors.empty()) return -1;
    std::vector<std::string> objects = json_lines(load.output);
    if (objects.empty()) return -1;
    // Each sender with one packet, and the totals those of the senders.
    int senders = (int)objects.size() - 1;
    for (int i = 0; i < senders; i++)
        if (json_text(objects[(size_t)i], "packets") != "1") return -1;
    if (json_text(objects.back(), "lines") != std::to_string(senders)) return -1;
    return senders;
}

// Each run adds 20 new senders to the state and is killed at a random
// moment of its run, its save included: the file is always the state before
// it or after it.
TEST(SendersState, AKillWhileSavingLeavesTheOldOrTheNewState) {
    std::string dir = scratch_dir();
    std::string state = dir + "/state", capture = dir + "/capture.txt";
    enum { RUNS = 50, ADDED = 20 };
    std::mt19937 random(12345);
    int64_t t0 = time(NULL) - 3600;
    int senders = 0, during_save = 0;
    auto capture_of = [&](int run) {
        std::string lines;
        for (int i = 0; i < ADDED; i++)
            lines += echo_of(t0 + run, {0x82000000u + (uint32_t)(run * ADDED + i), 1, 100, 3000});
        write_file(capture, lines);
    };
    // How long a whole run takes, near the end, where the saves are largest.
    capture_of(RUNS);
    std::string spare = dir + "/spare";
    for (int i = 0; i < RUNS - 1; i++) {
        capture_of(i);
        RUN_T run = run_with_input(QUELLBEAM_SENDERS_BINARY, {"-state", spare, capture}, "", UTC);
        ASSERT_EQ(exit_status(run), 0);
    }
    struct timespec begun, ended;
    clock_gettime(CLOCK_MONOTONIC, &begun);
    RUN_T timed = run_with_input(QUELLBEAM_SENDERS_BINARY, {"-state", spare, capture}, "", UTC);
    clock_gettime(CLOCK_MONOTONIC, &ended);
    ASSERT_EQ(exit_status(timed), 0);
    long run_us = (ended.tv_sec - begun.tv_sec) * 1000000L + (ended.tv_nsec - begun.tv_nsec) / 1000;

    for (int i = 0; i < RUNS; i++) {
        capture_of(i);
        RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, {"-state", state, capture}, dir, UTC);
        std::string left = dir + "/.state." + std::to_string(run.pid) + ".tmp";
        // The moment of the kill is the point of the test: it is drawn, from
        // the whole run, or every other time from the save itself, once its
        // new file is there, which a loaded machine would rarely meet.
        if (i % 2)
            for (long waited = 0;
                 waited < run_us * 4 + 1000000 && !exists(left) && !process_gone(run.pid);
                 waited += 100)
                usleep(100); // a save lasts milliseconds: a finer look than wait_until's
        usleep((useconds_t)std::uniform_int_distribution<long>(0, i % 2 ? 2000 : run_us)(random));
        kill(run.pid, SIGKILL);
        ASSERT_TRUE(wait_exit(run, 10000));
        if (exists(left)) during_save++;
        (void)unlink(left.c_str());
        int loaded = exists(state) ? senders_loaded(state) : 0;
        ASSERT_TRUE(loaded == senders || loaded == senders + ADDED)
            << "run " << i << ": " << loaded << " senders after " << senders;
        senders = loaded;
    }
    EXPECT_GT(during_save, 0) << "no kill came while a save was written";
    EXPECT_GT(senders, 0) << "no run saved";
    remove_dir(dir);
}

// Whatever the file holds that is no state: one message, the file kept as
// path.bad with its bytes, and a start with no senders.
TEST(SendersState, AFileThatIsNoStateIsMovedAside) {
    std::string dir = scratch_dir();
    std::string capture = dir + "/capture.txt", state = dir + "/state";
    int64_t t0 = time(NULL) - 600;
    write_file(capture, echo_of(t0, {0x81000001, 1, 100, 3000}) +
                            echo_of(t0 + 10, {0x81000002, 1, 100, 3000}));
    RUN_T saved = run_with_input(QUELLBEAM_SENDERS_BINARY, {"-state", state, capture}, "", UTC);
    ASSERT_EQ(exit_status(saved), 0);
    std::string good = read_file(state);
    ASSERT_EQ(good.compare(0, sizeof HEAD - 1, HEAD), 0) << good;
    std::string noise;
    std::mt19937 random(7);
    for (int i = 0; i < 4096; i++)
        noise += (char)(random() & 0xFF);
    std::string later = good;
    later.replace(0, sizeof HEAD - 1, "quellbeam-senders state 2\n");
    std::string twice = good.substr(0, good.find('\n', sizeof HEAD)) +
                        good.substr(sizeof HEAD - 2); // the first sender twice
    const struct {
        const char *name;
        std::string bytes;
    } CASES[] = {
        {"cut in a sender", good.substr(0, good.size() / 2)},
        {"cut before the totals", good.substr(0, good.rfind("{\"lines\""))},
        {"binary noise", noise},
        {"another version", later},
        {"a capture", read_file(capture)},
        {"empty", ""},
        {"a sender twice", twice},
        {"a value out of range", replace_all(good, "\"gap_next\":0", "\"gap_next\":64")},
    };
    for (const auto &bad : CASES) {
        write_file(state, bad.bytes);
        RUN_T run = run_with_input(QUELLBEAM_SENDERS_BINARY,
                                   {"-json", "-state", state, "/dev/null"}, "", UTC);
        EXPECT_EQ(exit_status(run), 0) << bad.name;
        EXPECT_EQ(count(run.errors, "\n"), 1u) << bad.name << ": " << run.errors;
        EXPECT_NE(run.errors.find("-state \"" + state + "\": no state file"), std::string::npos)
            << bad.name << ": " << run.errors;
        EXPECT_EQ(read_file(state + ".bad"), bad.bytes) << bad.name;
        EXPECT_NE(run.output.find("\"senders\":0"), std::string::npos) << bad.name;
        EXPECT_EQ(read_file(state).compare(0, sizeof HEAD - 1, HEAD), 0) << bad.name;
    }
    remove_dir(dir);
}

// A state in a folder that is not there: one message for all the saves of
// a stream, and the reading goes on.
TEST(SendersState, AStateThatCannotBeSavedIsSaidOnce) {
    std::string dir = scratch_dir();
    std::string state = dir + "/missing/state";
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY,
                              {"-silent", "1", "-shell", COMMAND, "-state", state}, dir, UTC, true);
    int64_t now = time(NULL);
    write_input(run, echo_of(now, {0x81000001, 1, 100, 3000}));
    ASSERT_TRUE(read_until(run, "event silent 81000001 ", 10000)) << run.output;
    write_input(run, echo_of(time(NULL), {0x81000002, 1, 100, 3000}));
    ASSERT_TRUE(read_until(run, "event silent 81000002 ", 10000)) << run.output;
    close_input(run);
    ASSERT_TRUE(wait_exit(run, 10000));
    EXPECT_EQ(exit_status(run), 0);
    EXPECT_EQ(run.errors, "quellbeam-senders: -state: open(\"" + state +
                              "\"): No such file or directory: the state is not saved\n");
    EXPECT_NE(run.output.find("\nlines 2  packets 2  duplicates 0"), std::string::npos)
        << run.output;
    remove_dir(dir);
}

// A capture read twice into one state counts its packets once: the second
// time they are duplicates, also those older than the latest few that a
// copy is looked for among.
TEST(SendersState, ACaptureReadAgainCountsOnce) {
    std::string dir = scratch_dir();
    std::string capture = dir + "/capture.txt", state = dir + "/state";
    int64_t t0 = time(NULL) - 3000;
    std::string lines;
    for (int i = 0; i < 40; i++)
        lines += echo_of(t0 + 30 * i, {0x81000001, (uint16_t)i, 100, 3000}) +
                 echo_of(t0 + 30 * i + 1, {0x81000002, (uint16_t)i, 100, 3000});
    write_file(capture, lines);
    RUN_T once =
        run_with_input(QUELLBEAM_SENDERS_BINARY, {"-json", "-state", state, capture}, "", UTC);
    RUN_T twice =
        run_with_input(QUELLBEAM_SENDERS_BINARY, {"-json", "-state", state, capture}, "", UTC);
    ASSERT_EQ(exit_status(once), 0);
    ASSERT_EQ(exit_status(twice), 0);
    std::vector<std::string> first = json_lines(once.output), second = json_lines(twice.output);
    ASSERT_EQ(first.size(), 3u) << once.output;
    ASSERT_EQ(second.size(), 3u) << twice.output;
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(json_text(first[i], "packets"), "40");
        EXPECT_EQ(json_fields(second[i]), json_fields(first[i]));
    }
    EXPECT_EQ(json_text(second[2], "packets"), "160");
    EXPECT_EQ(json_text(second[2], "duplicates"), "80");
    EXPECT_EQ(json_text(second[2], "lines"), "160");
    remove_dir(dir);
}

// The start of the quarter of an hour that holds time, as the history's
// columns have it.
static std::string column_of(int64_t time) {
    return "[" + std::to_string(time / 900 * 900) + ",";
}

// Each sender's last day goes on across a restart: the second run's save
// has the columns of the first run's packets beside its own.
TEST(SendersState, TheHistoryIsKeptAcrossARestart) {
    std::string dir = scratch_dir();
    std::string state = dir + "/state", first = dir + "/first.txt", second = dir + "/second.txt";
    int64_t now = time(nullptr);
    const TEST_PACKET_T SENDER = {0x81000C01, 1, 200, 3000};
    TEST_PACKET_T later = SENDER;
    later.tms = 2;
    later.pwr = 2950;
    int64_t before = now - 3 * 3600, after = now - 600;
    write_file(first, echo_of(before, SENDER));
    write_file(second, echo_of(after, later));
    RUN_T run = run_with_input(QUELLBEAM_SENDERS_BINARY, {"-state", state, first}, "", UTC);
    ASSERT_EQ(exit_status(run), 0) << run.errors;
    ASSERT_NE(read_file(state).find("\"history\":[" + column_of(before)), std::string::npos)
        << read_file(state);
    run = run_with_input(QUELLBEAM_SENDERS_BINARY, {"-state", state, second}, "", UTC);
    ASSERT_EQ(exit_status(run), 0) << run.errors;
    std::string saved = read_file(state);
    std::string history = saved.substr(saved.find("\"history\":"));
    history = history.substr(0, history.find('\n'));
    EXPECT_NE(history.find(column_of(before) + "1,3000,3000,3000,3000,"), std::string::npos)
        << history;
    EXPECT_NE(history.find(column_of(after) + "1,2950,2950,2950,2950,"), std::string::npos)
        << history;
    remove_dir(dir);
}
