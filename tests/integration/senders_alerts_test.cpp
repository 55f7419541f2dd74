// The command of quellbeam-senders -shell on a stream that the test writes
// as it goes, stamped with the clock as the monitor stamps it: a sender
// that stops turns silent, is back when heard again, and turns low; and no
// command for a file.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <regex>

#include "senders_history.h"
#include "senders_lines.h"

static const char COMMAND[] = "echo \"event ${EVENT} ${RID} ${AGE} ${PWR} ${TMS}\"";

static void write_input(RUN_T &run, const std::string &bytes) {
    ASSERT_EQ(write(run.in, bytes.data(), bytes.size()), (ssize_t)bytes.size());
}

// The stamp's seconds of the result line of the event that starts with
// words, and its age; false when it is not there.
static bool event(const std::string &output, const std::string &words, int64_t *stamp,
                  int64_t *age) {
    std::regex line("\\[([0-9: -]+)\\] system\\(\"echo \"event " + words +
                    " ([0-9]+) [0-9]+ [0-9A-F]+\"\"\\) = 0\n");
    std::smatch found;
    if (!std::regex_search(output, found, line)) return false;
    struct tm utc = {};
    strptime(found[1].str().c_str(), "%Y-%m-%d %H:%M:%S", &utc);
    *stamp = timegm(&utc);
    *age = atoll(found[2].str().c_str());
    return true;
}

static size_t count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size())
        n++;
    return n;
}

TEST(SendersAlerts, SilentThenBackAndLowOnAStream) {
    std::string dir = scratch_dir(); // for the activity log of the commands
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, {"-silent", "2", "-shell", COMMAND}, dir,
                              UTC, true);
    int64_t heard = time(NULL);
    write_input(run, echo_of(heard, {0x81000001, 1, 100, 3000}) +
                         echo_of(heard, {0x81000002, 1, 100, 2100}));
    // Low from its first packet; the command's output comes before its result.
    ASSERT_TRUE(read_until(run, "event low 81000002 0 2100 0001\n[")) << run.output;

    // Not heard for longer than 2 s, while no line comes at all.
    int64_t stamp, age;
    ASSERT_TRUE(read_until(run, "system(\"echo \"event silent 81000001 ", 10000)) << run.output;
    ASSERT_TRUE(read_until(run, "3000 0001\"\") = 0\n"));
    ASSERT_TRUE(event(run.output, "silent 81000001", &stamp, &age)) << run.output;
    EXPECT_EQ(age, stamp - heard);
    EXPECT_GT(age, 2);
    EXPECT_LE(age, 5) << "noticed late";

    // Heard again: back, with how long it had not been heard; then low.
    int64_t again = time(NULL);
    write_input(run, echo_of(again, {0x81000001, 2, 100, 3000}));
    ASSERT_TRUE(read_until(run, " 3000 0002\"\") = 0\n")) << run.output;
    ASSERT_TRUE(event(run.output, "back 81000001", &stamp, &age)) << run.output;
    EXPECT_EQ(age, again - heard);
    write_input(run, echo_of(time(NULL), {0x81000001, 3, 100, 2000}) +
                         echo_of(time(NULL), {0x81000001, 4, 100, 2100}));
    ASSERT_TRUE(read_until(run, "event low 81000001 0 2000 0003\"\") = 0\n")) << run.output;
    ASSERT_TRUE(read_until(run, "system(\"echo \"event silent 81000002 ", 10000)) << run.output;
    close_input(run);
    ASSERT_TRUE(wait_exit(run, 10000));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.errors, "");
    // Once each: still low is no new event. Only the sender that is heard
    // may fall silent again by now.
    for (const char *once : {"event low 81000002", "event back 81000001", "event low 81000001",
                             "event silent 81000002"})
        EXPECT_EQ(count(run.output, std::string("system(\"echo \"") + once), 1u) << once;
    EXPECT_LE(count(run.output, "system(\"echo \"event silent 81000001"), 2u);
    // The table at the end.
    EXPECT_NE(run.output.find("\nlines 5  packets 5  duplicates 0"), std::string::npos)
        << run.output;
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// ${PKT} is the sender's packets so far, each counted once: 3 when its
// third packet runs low, after a copy of its second from another receiver.
TEST(SendersAlerts, PktIsTheSendersPacketsSoFar) {
    std::string dir = scratch_dir(); // for the activity log of the commands
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, {"-shell", "echo \"pkt ${RID} ${PKT}\""},
                              dir, UTC, true);
    int64_t now = time(NULL);
    write_input(run, echo_of(now, {0x81000001, 1, 100, 3000}) +
                         echo_of(now, {0x81000002, 1, 100, 3000}) +
                         echo_of(now, {0x81000001, 2, 100, 3000}) +
                         echo_of(now, {0x81000001, 2, 90, 3000}) +
                         echo_of(now, {0x81000001, 3, 100, 2000}));
    close_input(run);
    ASSERT_TRUE(wait_exit(run, 10000));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_NE(run.output.find("system(\"echo \"pkt 81000001 3\"\") = 0\n"), std::string::npos)
        << run.output;
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// A packet of a silent sender that comes late and is older than its latest
// (a receiver that delays, a clock behind) is not the sender heard again: no
// back, and so no silent again after it.
TEST(SendersAlerts, ALateOlderPacketOfASilentSenderIsNotBack) {
    std::string dir = scratch_dir();
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, {"-silent", "2", "-shell", COMMAND}, dir,
                              UTC, true);
    int64_t heard = time(NULL);
    write_input(run, echo_of(heard, {0x81000001, 2, 100, 3000}));
    ASSERT_TRUE(read_until(run, "system(\"echo \"event silent 81000001 ", 10000)) << run.output;
    ASSERT_TRUE(read_until(run, "3000 0002\"\") = 0\n"));
    // Older than its latest, then a packet of another sender whose command
    // shows that the older one has been taken.
    write_input(run, echo_of(heard - 5, {0x81000001, 1, 100, 3000}) +
                         echo_of(time(NULL), {0x81000002, 1, 100, 2000}));
    ASSERT_TRUE(read_until(run, "event low 81000002 0 2000 0001\"\") = 0\n")) << run.output;
    close_input(run);
    ASSERT_TRUE(wait_exit(run, 10000));
    EXPECT_EQ(exit_status(run), 0);
    EXPECT_EQ(count(run.output, "system(\"echo \"event back 81000001"), 0u) << run.output;
    EXPECT_EQ(count(run.output, "system(\"echo \"event silent 81000001"), 1u) << run.output;
    EXPECT_NE(run.output.find("\nlines 3  packets 3  duplicates 0"), std::string::npos)
        << run.output;
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

TEST(SendersAlerts, NoCommandForAFile) {
    std::string dir = scratch_dir();
    std::string capture = echo_of(1798000000, {0x81000001, 1, 100, 2000}) +
                          echo_of(1798003700, {0x81000002, 1, 100, 3000});
    FILE *file = fopen((dir + "/capture.txt").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs(capture.c_str(), file);
    fclose(file);
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, {"-shell", COMMAND, dir + "/capture.txt"},
                              dir, UTC);
    ASSERT_TRUE(wait_exit(run));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    // Silent and low in the table all the same.
    EXPECT_NE(run.output.find("\n81000001  silent, low "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("system("), std::string::npos) << run.output;
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// The events that the command said, "EVENT TMS" each, in their order, for a
// stream of one sender's packets (lqi, mV), run in dir with args besides;
// the packets heard ago seconds before now, their TMS from first on.
static std::vector<std::string> events_of(const std::string &dir,
                                          const std::vector<std::pair<int, int>> &packets,
                                          std::vector<std::string> args = {}, int64_t ago = 0,
                                          int first = 1) {
    args.insert(args.end(), {"-shell", "echo \"said ${EVENT} ${TMS}\""});
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, args, dir, UTC, true);
    std::string input;
    int64_t heard = time(NULL) - ago;
    for (size_t i = 0; i < packets.size(); i++)
        input += echo_of(heard, {0x81000001, (uint16_t)(first + i), (uint8_t)packets[i].first,
                                 (uint16_t)packets[i].second});
    write_input(run, input);
    close_input(run);
    EXPECT_TRUE(wait_exit(run, 20000));
    EXPECT_EQ(exit_status(run), 0) << run.output;
    stop(run);
    std::vector<std::string> said;
    for (const std::string &line : lines_of(run.output))
        if (line.rfind("said ", 0) == 0) said.push_back(line.substr(5));
    return said;
}

// A battery or a link at its limit, with the noise of any reading, says
// low or weak once, and ok once only when it is its margin above: low below
// 2200 mV until 2300, weak below -90 dBm (the mean of the last 16 packets)
// until -87. The link falls from one good packet to LQI 0's -98 dBm: weak at
// the fourth of those; sixteen of them, then good ones: the mean is -88.5
// after four, within the margin, and ok after five.
TEST(SendersAlerts, LowAndWeakOnceAndOkOncePastTheMargin) {
    int good = 0; // the LQI of a link of -60 dBm
    while (dbm_of(good) < -60)
        good++;
    ASSERT_EQ(dbm_of(good), -60);
    ASSERT_EQ(dbm_of(0), -98);
    std::vector<std::pair<int, int>> link = {{good, 3000}};
    for (int i = 0; i < 16; i++)
        link.push_back({0, 3000});
    for (int i = 0; i < 6; i++)
        link.push_back({good, 3000});
    const struct {
        const char *what;
        std::vector<std::pair<int, int>> packets;
        std::vector<std::string> said;
    } CASES[] = {
        {"battery",
         {{good, 2230},
          {good, 2190},
          {good, 2225},
          {good, 2170},
          {good, 2229},
          {good, 2195},
          {good, 2290},
          {good, 2299},
          {good, 2300},
          {good, 2280},
          {good, 2310}},
         {"low 0002", "ok 0009"}},
        {"link", link, {"weak 0005", "ok 0016"}},
    };
    std::string dir = scratch_dir();
    for (const auto &c : CASES)
        EXPECT_EQ(events_of(dir, c.packets), c.said) << c.what;
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// The activity log stamps a command with its event's time: for silent the
// moment the silence was found, not the sender's last packet, which ${TIM}
// still gives. A command too long to run is logged as refused.
TEST(SendersAlerts, TheActivityLogHasTheEventsTimeAndWhatWasRefused) {
    std::string dir = scratch_dir();
    int64_t start = time(NULL);
    int64_t heard = start - 100;
    std::string long_text(5000, 'x');
    RUN_T run = start_program(
        QUELLBEAM_SENDERS_BINARY,
        {"-silent", "2", "-shell", "echo \"${EVENT} ${TIM}\" ${RID}" + long_text}, dir, UTC, true);
    write_input(run, echo_of(heard, {0x81000001, 1, 100, 3000}));
    ASSERT_TRUE(read_until(run, "command longer than 4095 characters", 10000)) << run.output;
    close_input(run);
    ASSERT_TRUE(wait_exit(run, 10000));
    stop(run);
    RUN_T short_run =
        start_program(QUELLBEAM_SENDERS_BINARY,
                      {"-silent", "2", "-shell", "echo \"${EVENT} ${TIM}\""}, dir, UTC, true);
    write_input(short_run, echo_of(heard, {0x81000001, 1, 100, 3000}));
    ASSERT_TRUE(read_until(short_run, "system(\"echo \"silent ", 10000)) << short_run.output;
    close_input(short_run);
    ASSERT_TRUE(wait_exit(short_run, 10000));
    stop(short_run);
    std::string log = read_file(dir + "/quellbeam.txt");
    (void)!system(("rm -rf '" + dir + "'").c_str());

    std::smatch found;
    ASSERT_TRUE(std::regex_search(log, found,
                                  std::regex("\\[([0-9: -]+)\\] echo \"silent ([0-9: -]+)\"\n")))
        << log;
    EXPECT_EQ(found[2].str(), stamp_of(heard)) << "${TIM}: the last packet's time";
    EXPECT_GE(found[1].str(), stamp_of(start)) << "the log: when it was found silent";
    std::string cut = "echo \"silent " + stamp_of(heard) + "\" 81000001";
    cut += long_text.substr(0, 4095 - cut.size());
    std::string refused = "] refused, longer than 4095 characters: " + cut + "...\n";
    EXPECT_NE(log.find(refused), std::string::npos) << log.substr(0, 300);
    EXPECT_EQ(log.find("] echo \"silent " + stamp_of(heard) + "\" 8"), std::string::npos)
        << "logged as if run";
}

// The judgements and what was said of them survive a restart (-state): a
// battery within its margin above the limit is still low in the next run,
// which says neither low again nor ok until it is past the margin.
TEST(SendersAlerts, LowHoldsAcrossARestart) {
    std::string dir = scratch_dir();
    std::vector<std::string> state = {"-state", dir + "/state"};
    EXPECT_EQ(events_of(dir, {{100, 2190}, {100, 2250}}, state, 30),
              std::vector<std::string>{"low 0001"});
    EXPECT_EQ(events_of(dir, {{100, 2260}, {100, 2240}, {100, 2300}}, state, 0, 3),
              std::vector<std::string>{"ok 0005"});
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// The commands of a run, "EVENT RID" each, in their order.
static std::vector<std::string> events_said(const std::string &output) {
    std::vector<std::string> said;
    std::regex line("system\\(\"echo \"event ([a-z]+ [0-9A-F]+) ");
    for (std::sregex_iterator at(output.begin(), output.end(), line), end; at != end; ++at)
        said.push_back((*at)[1].str());
    return said;
}

// event, once the result line has come; false when it did not within 10 s.
static bool said(RUN_T &run, const std::string &words, int64_t *stamp, int64_t *age) {
    for (int tries = 0; tries < 50 && !event(run.output, words, stamp, age); tries++)
        (void)read_lines(run, count(run.output, "\n") + 1, 200);
    return event(run.output, words, stamp, age);
}

// A log followed from its start (tail -n +1 -f) gives a day of history
// over several ticks: nothing is said of it until a line of the clock's
// comes, and then only what is true at that moment, once, with true ages;
// after it, the events of the stream as they come.
TEST(SendersAlerts, ABacklogIsJudgedOnceCaughtUp) {
    std::string dir = scratch_dir();
    std::string state = dir + "/state"; // saved at a tick, which the writer waits for
    HISTORY_T history = day_of_history(time(NULL) - 600);
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, {"-state", state, "-shell", COMMAND}, dir,
                              UTC, true);
    ASSERT_TRUE(put_slowly(run, history, state)) << run.errors;
    EXPECT_EQ(events_said(run.output), std::vector<std::string>{}) << "said while replaying";

    write_input(run, echo_of(time(NULL), {WELL, 200, 0x78, 3000}));
    int64_t stamp, age;
    ASSERT_TRUE(said(run, "silent 81B00003", &stamp, &age)) << run.output;
    EXPECT_EQ(age, stamp - history.stopped_last);
    int64_t again = time(NULL);
    write_input(run, echo_of(again, {STOPPED, 200, 0x78, 3000}) +
                         echo_of(again, {WELL, 201, 0x78, 2000}));
    ASSERT_TRUE(said(run, "back 81B00003", &stamp, &age)) << run.output;
    EXPECT_EQ(age, again - history.stopped_last);
    ASSERT_TRUE(said(run, "low 81B00001", &stamp, &age)) << run.output;
    close_input(run);
    ASSERT_TRUE(wait_exit(run, 10000));
    EXPECT_EQ(exit_status(run), 0) << run.errors;
    EXPECT_EQ(events_said(run.output), (std::vector<std::string>{"low 81B00002", "silent 81B00003",
                                                                 "back 81B00003", "low 81B00001"}))
        << run.output;
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// A history piped in whole ends before it catches up: its end judges it,
// once, and the commands run before the program ends.
TEST(SendersAlerts, AHistoryPipedInWholeIsJudgedAtItsEnd) {
    std::string dir = scratch_dir();
    HISTORY_T history = day_of_history(time(NULL) - 600);
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, {"-shell", COMMAND}, dir, UTC, true);
    write_input(run, whole(history));
    close_input(run);
    ASSERT_TRUE(wait_exit(run, 20000));
    EXPECT_EQ(exit_status(run), 0) << run.errors;
    EXPECT_EQ(events_said(run.output),
              (std::vector<std::string>{"low 81B00002", "silent 81B00003"}))
        << run.output;
    int64_t stamp, age;
    ASSERT_TRUE(event(run.output, "silent 81B00003", &stamp, &age)) << run.output;
    EXPECT_EQ(age, stamp - history.stopped_last);
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
