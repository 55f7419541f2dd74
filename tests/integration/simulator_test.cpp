// The receiver simulator on a real pseudo-terminal, read by the real monitor.
#include <gtest/gtest.h>

#include <ctype.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "link/packet.h"

static RUN_T start_simulator(const std::vector<std::string> &args) {
    return start_program(QUELLBEAM_SIM_BINARY, args);
}

// What the monitor showed: the text of every line with its stamp taken off,
// and the count of each kind of line.
struct SEEN_T {
    std::vector<std::string> texts;
    std::vector<QUELLBEAM_T> packets; // the echoed lines that decode as valid
    long long checksum = 0;           // "invalid check-sum" reports
    long long length = 0;             // "invalid packet length" reports but 256
    long long overlong = 0;           // "invalid packet length = 256" reports
    long long unstamped = 0;          // lines without a time stamp
};

// "[YYYY-MM-DD HH:MM:SS] " with digits where the pattern has 0.
static bool stamped(const std::string &line) {
    static const std::string STAMP = "[0000-00-00 00:00:00] ";
    if (line.size() < STAMP.size()) return false;
    for (size_t i = 0; i < STAMP.size(); i++)
        if (STAMP[i] == '0' ? !isdigit((unsigned char)line[i]) : line[i] != STAMP[i]) return false;
    return true;
}

static bool starts(const std::string &text, const std::string &head) {
    return text.compare(0, head.size(), head) == 0;
}

static SEEN_T seen_in(const std::string &output) {
    SEEN_T seen;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!stamped(line)) {
            seen.unstamped++;
            continue;
        }
        std::string text = line.substr(22);
        seen.texts.push_back(text);
        QUELLBEAM_T record;
        if (text.size() == PACKET_TEXT_LENGTH && decode(text.c_str(), &record) == 0)
            seen.packets.push_back(record);
        if (starts(text, "[ERROR] invalid check-sum = ")) seen.checksum++;
        if (text == "[ERROR] invalid packet length = 256")
            seen.overlong++;
        else if (starts(text, "[ERROR] invalid packet length = "))
            seen.length++;
    }
    return seen;
}

// The packets whose time stamp is not one more than their sender's last;
// last gets each sender's latest.
static long long out_of_step(const std::vector<QUELLBEAM_T> &packets,
                             std::map<uint32_t, uint16_t> *last) {
    long long count = 0;
    for (const QUELLBEAM_T &p : packets) {
        // Copies: the packed fields cannot be bound to references.
        uint32_t rid = p.RID;
        uint16_t tms = p.TMS;
        auto before = last->find(rid);
        if (before != last->end() && tms != (uint16_t)(before->second + 1)) count++;
        (*last)[rid] = tms;
    }
    return count;
}

class Simulator : public ::testing::Test {
  protected:
    RUN_T sim;
    RUN_T monitor;

    void TearDown() override {
        stop(monitor);
        stop(sim);
    }

    // The simulator with args; the terminal path from its first line.
    std::string start_sim(const std::vector<std::string> &args) {
        sim = start_simulator(args);
        if (!read_until(sim, "\n")) return "";
        std::string first = sim.output.substr(0, sim.output.find('\n'));
        return starts(first, "port /dev/") ? first.substr(5) : "";
    }

    // The simulator with args and the monitor on its terminal, both to their
    // end. The monitor's output is read first: it is the one that can fill a
    // pipe, and it ends only once the simulator has closed the terminal.
    void run_both(const std::vector<std::string> &args, int timeout_ms = 10000) {
        std::string port = start_sim(args);
        ASSERT_NE(port, "") << sim.output;
        monitor = start({port});
        ASSERT_TRUE(wait_exit(monitor, timeout_ms)) << sim.output;
        ASSERT_TRUE(wait_exit(sim, 3000));
        EXPECT_TRUE(WIFEXITED(sim.status) && WEXITSTATUS(sim.status) == 0) << sim.status;
        EXPECT_EQ(sim.errors, "");
        EXPECT_EQ(monitor.errors, "");
    }
};

// Every packet sent at full speed is echoed, intact and in order: each
// sender's time stamp steps by one from packet to packet.
TEST_F(Simulator, FullSpeedLosesNothing) {
    const long long COUNT = 100000;
    run_both({"-fast", "-packets", std::to_string(COUNT), "-bursts", "1", "-seed", "11"}, 30000);
    SEEN_T seen = seen_in(monitor.output);
    EXPECT_EQ(sent_of(sim).packets, COUNT) << sim.output;
    EXPECT_EQ((long long)seen.packets.size(), COUNT);
    EXPECT_EQ((long long)seen.texts.size(), COUNT + 1);
    EXPECT_EQ(seen.checksum + seen.length + seen.overlong + seen.unstamped, 0);
    ASSERT_FALSE(seen.texts.empty());
    EXPECT_EQ(seen.texts.back(), "[ERROR] read(): Input/output error");
    std::map<uint32_t, uint16_t> last;
    EXPECT_EQ(out_of_step(seen.packets, &last), 0);
    EXPECT_EQ(last.size(), 3u);
    EXPECT_EQ(WEXITSTATUS(monitor.status), 0);
}

// -senders and -rid make the fleet: every sender is heard, with its own id
// and LID, and its time stamp stepping by one; without -rid the fixed ids
// come first.
TEST_F(Simulator, SendersAndTheirIds) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> rids; // by LID, from 01
    } CASES[] = {
        {{}, {"8100A3C1", "8100A3C2", "8102F07E"}},
        {{"-senders", "1"}, {"8100A3C1"}},
        {{"-senders", "5"}, {"8100A3C1", "8100A3C2", "8102F07E", "8102F07F", "8102F080"}},
        {{"-rid", "00000ffe", "-senders", "4"}, {"00000FFE", "00000FFF", "00001000", "00001001"}},
        {{"-senders", "2", "-rid", "FFFFFFFE"}, {"FFFFFFFE", "FFFFFFFF"}},
    };
    for (const auto &c : CASES) {
        std::vector<std::string> args{"-fast", "-packets", "400", "-bursts", "1", "-seed", "5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args.empty() ? "defaults" : c.args[0] + " " + c.args[1]);
        stop(monitor);
        stop(sim);
        run_both(args);
        SEEN_T seen = seen_in(monitor.output);
        std::map<uint32_t, uint16_t> last;
        EXPECT_EQ(out_of_step(seen.packets, &last), 0);
        std::map<int, std::string> rid_of_lid;
        for (const QUELLBEAM_T &p : seen.packets)
            rid_of_lid[p.LID] = hex(p.RID, 8);
        std::vector<std::string> rids;
        for (int lid = 1; lid <= (int)rid_of_lid.size(); lid++)
            rids.push_back(rid_of_lid[lid]);
        EXPECT_EQ(rids, c.rids);
        EXPECT_EQ(last.size(), c.rids.size()) << "a LID with two ids or an id with two LIDs";
        EXPECT_EQ((long long)seen.packets.size(), 400);
        EXPECT_EQ(sent_of(sim).packets, 400);
    }
}

// Each kind of faulty line gets the report it should, and none costs a
// packet; noise before a colon is skipped without a word.
TEST_F(Simulator, FaultyLinesGetTheirReports) {
    SENT_T total;
    total.checksum = total.length = total.noise = total.overlong = 0;
    for (const char *seed : {"1", "2", "3"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        stop(monitor);
        stop(sim);
        run_both({"-fast", "-packets", "40", "-bursts", "1", "-faults", "50", "-seed", seed});
        SENT_T sent = sent_of(sim);
        SEEN_T seen = seen_in(monitor.output);
        EXPECT_EQ((long long)seen.packets.size(), 40);
        EXPECT_EQ(sent.packets, 40);
        EXPECT_EQ(sent.faulty, sent.checksum + sent.length + sent.noise + sent.overlong);
        EXPECT_EQ(seen.checksum, sent.checksum);
        EXPECT_EQ(seen.length, sent.length);
        EXPECT_EQ(seen.overlong, sent.overlong);
        // Every line echoed: packets, bad sums and bad lengths, each report
        // once, the read error at the end; over-long lines are not echoed.
        EXPECT_EQ((long long)seen.texts.size(),
                  40 + 2 * sent.checksum + 2 * sent.length + sent.overlong + 1);
        total.checksum += sent.checksum;
        total.length += sent.length;
        total.noise += sent.noise;
        total.overlong += sent.overlong;
    }
    EXPECT_GT(total.checksum, 0);
    EXPECT_GT(total.length, 0);
    EXPECT_GT(total.noise, 0);
    EXPECT_GT(total.overlong, 0);
}

// A monitor that comes late still gets the first packet: the simulator
// sends nothing until a reader has configured the terminal.
TEST_F(Simulator, WaitsForTheReader) {
    std::string port = start_sim({"-gap", "0", "-packets", "5", "-bursts", "1"});
    ASSERT_NE(port, "");
    usleep(1500 * 1000);
    EXPECT_FALSE(read_until(sim, "reader ready", 100)) << sim.output;
    monitor = start({port});
    ASSERT_TRUE(wait_exit(monitor));
    ASSERT_TRUE(wait_exit(sim));
    EXPECT_EQ(seen_in(monitor.output).packets.size(), 5u) << monitor.output;
    EXPECT_EQ(sent_of(sim).packets, 5);
}

TEST_F(Simulator, SeedGivesTheSameLines) {
    std::vector<std::string> runs;
    for (const char *seed : {"42", "42", "43"}) {
        stop(monitor);
        stop(sim);
        run_both({"-fast", "-packets", "30", "-bursts", "1", "-faults", "30", "-seed", seed});
        std::string texts;
        for (const std::string &text : seen_in(monitor.output).texts)
            texts += text + "\n";
        runs.push_back(texts);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_NE(runs[0], runs[2]);
}

// -link makes a symbolic link to the terminal, replacing an older symbolic
// link but never a file, and removes it at the end.
TEST_F(Simulator, LinkLeadsToTheTerminal) {
    std::string dir = scratch_dir();
    std::string link = dir + "/receiver";
    for (int before = 0; before < 3; before++) {
        SCOPED_TRACE(before == 0 ? "no link yet" : before == 1 ? "stale link" : "a file there");
        stop(monitor);
        stop(sim);
        unlink(link.c_str());
        if (before == 1) {
            ASSERT_EQ(symlink("/dev/pts/no-such-terminal", link.c_str()), 0);
        }
        if (before == 2) std::ofstream(link) << "keep me";
        std::string port = start_sim({"-link", link, "-gap", "0", "-packets", "3", "-bursts", "1"});
        if (before == 2) {
            ASSERT_TRUE(wait_exit(sim));
            EXPECT_TRUE(WIFEXITED(sim.status) && WEXITSTATUS(sim.status) == 2);
            EXPECT_EQ(sim.output,
                      "port " + port + "\n[ERROR] symlink(\"" + link + "\"): File exists\n");
            EXPECT_EQ(read_file(link), "keep me");
            continue;
        }
        ASSERT_TRUE(read_until(sim, "link " + link + "\n"));
        char target[256] = {};
        ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), port);
        monitor = start({link});
        ASSERT_TRUE(wait_exit(monitor));
        ASSERT_TRUE(wait_exit(sim));
        EXPECT_EQ(seen_in(monitor.output).packets.size(), 3u);
        struct stat gone;
        EXPECT_NE(lstat(link.c_str(), &gone), 0) << "the link outlived the simulator";
    }
    unlink(link.c_str());
    rmdir(dir.c_str());
}

// Ctrl-C and SIGTERM end the simulator with status 0 after the reader has
// taken every packet sent; the monitor sees the hang-up and ends too.
TEST_F(Simulator, SignalEndsTheRunCleanly) {
    std::string dir = scratch_dir();
    std::string link = dir + "/receiver";
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        stop(monitor);
        stop(sim);
        std::string port = start_sim({"-link", link, "-gap", "20", "-packets", "100000"});
        ASSERT_NE(port, "");
        monitor = start({port});
        ASSERT_TRUE(read_until(sim, "reader ready\n"));
        // Six packets through, at least, before the signal.
        ASSERT_TRUE(read_lines(monitor, 6)) << monitor.output;
        ASSERT_EQ(kill(sim.pid, signal), 0);
        ASSERT_TRUE(wait_exit(monitor, 3000));
        ASSERT_TRUE(wait_exit(sim, 3000));
        EXPECT_TRUE(WIFEXITED(sim.status) && WEXITSTATUS(sim.status) == 0) << sim.status;
        SEEN_T seen = seen_in(monitor.output);
        EXPECT_GT(seen.packets.size(), 5u);
        EXPECT_EQ(sent_of(sim).packets, (long long)seen.packets.size());
        ASSERT_FALSE(seen.texts.empty());
        EXPECT_EQ(seen.texts.back(), "[ERROR] read(): Input/output error");
        EXPECT_TRUE(WIFEXITED(monitor.status) && WEXITSTATUS(monitor.status) == 0);
        struct stat gone;
        EXPECT_NE(lstat(link.c_str(), &gone), 0);
    }
    // Stopped before any reader came: nothing was sent.
    stop(sim);
    ASSERT_NE(start_sim({}), "");
    ASSERT_TRUE(read_until(sim, "waiting for a reader\n"));
    ASSERT_EQ(kill(sim.pid, SIGTERM), 0);
    ASSERT_TRUE(wait_exit(sim, 2000));
    EXPECT_TRUE(WIFEXITED(sim.status) && WEXITSTATUS(sim.status) == 0);
    EXPECT_EQ(sent_of(sim).packets, 0);
    rmdir(dir.c_str());
}

TEST_F(Simulator, FaultyCommandLineGetsTheUsageText) {
    std::vector<std::vector<std::string>> cases = {
        {"-x"},          {"stray"},         {"-packets"},       {"-packets", "0"},
        {"-gap", "5ms"}, {"-gap", "-1"},    {"-faults", "101"}, {"-seed", "4294967296"},
        {"-link", ""},   {"-bursts", " 3"}, {"-Fast"},          {"-pause", ""},
    };
    // A fleet of none or of more senders than a LID byte numbers, an id that
    // is not hex or not 32 bits, and ids that would run past FFFFFFFF.
    cases.insert(cases.end(), {{"-senders", "0"},
                               {"-senders", "256"},
                               {"-rid", "0x81"},
                               {"-rid", "-1"},
                               {"-rid", "100000000"},
                               {"-rid", "FFFFFFFF", "-senders", "2"}});
    std::string first;
    for (const auto &args : cases) {
        RUN_T run = start_simulator(args);
        ASSERT_TRUE(wait_exit(run));
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << args[0];
        EXPECT_TRUE(starts(run.output, "QuellBeam Receiver Simulator, Version 1.0\n")) << args[0];
        EXPECT_NE(run.output.find("\nUsage: quellbeam-sim [options]\n"), std::string::npos);
        if (first.empty()) first = run.output;
        EXPECT_EQ(run.output, first) << args[0];
        EXPECT_EQ(run.errors, "");
    }
}

static int count_of(const std::string &text, const std::string &needle) {
    int count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        count++;
    return count;
}

// The build directory that holds the programs under test.
static std::string build_dir() {
    std::string binary = QUELLBEAM_BINARY;
    return binary.substr(0, binary.rfind('/'));
}

// The RID and packets of each row of the senders table that follows head,
// the packets found by their column's heading.
static std::map<std::string, long long> senders_rows(const std::string &output,
                                                     const std::string &head) {
    std::map<std::string, long long> rows;
    size_t at = output.find(head);
    if (at == std::string::npos) return rows;
    std::istringstream lines(output.substr(at + head.size()));
    std::string line;
    if (!std::getline(lines, line) || !starts(line, "RID ")) return rows;
    // A count ends where its heading does: the cells before it may be of
    // several words ("silent, low", "5 Jan 06:18").
    size_t end = line.find(" packets") + 8;
    while (std::getline(lines, line) && !line.empty()) {
        size_t begin = line.find_last_of(' ', end - 1) + 1;
        rows[line.substr(0, line.find(' '))] = atoll(line.substr(begin, end - begin).c_str());
    }
    return rows;
}

class Demo : public ::testing::Test {
  protected:
    RUN_T demo;
    DISPLAY_T display;

    void TearDown() override {
        stop(demo);
        stop_display(display);
    }
};

// make demo: echoes, error reports, dumps and one command per burst, the end
// by itself within about ten seconds, then the senders of the run.
TEST_F(Demo, ShowsEverythingAndStopsByItself) {
    auto begin = std::chrono::steady_clock::now();
    demo = start_program("/bin/sh", {QUELLBEAM_DEMO, build_dir()});
    ASSERT_TRUE(wait_exit(demo, 20000)) << demo.output;
    auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(took).count(), 13);
    EXPECT_TRUE(WIFEXITED(demo.status) && WEXITSTATUS(demo.status) == 0) << demo.status;
    SEEN_T seen = seen_in(demo.output);
    EXPECT_EQ(seen.packets.size(), 6u) << demo.output;
    EXPECT_GT(seen.checksum + seen.length + seen.overlong, 0) << demo.output;
    EXPECT_EQ(count_of(demo.output, "\nPWR = "), 6);
    EXPECT_EQ(count_of(demo.output, "\nburst over: 3 packets, last at "), 2) << demo.output;
    EXPECT_EQ(count_of(demo.output, "] system(\"echo \"burst over: 3 packets"), 2);
    EXPECT_NE(demo.output.find("[ERROR] read(): Input/output error\nsent 6 packets"),
              std::string::npos)
        << demo.output;
    std::map<std::string, long long> echoed;
    for (const QUELLBEAM_T &p : seen.packets)
        echoed[hex(p.RID, 8)]++;
    EXPECT_EQ(senders_rows(demo.output, "\n$ quellbeam-senders capture.txt\n"), echoed)
        << demo.output;
    EXPECT_EQ(demo.errors, "");
}

TEST_F(Demo, WindowsNeedADisplay) {
    demo = start_program("/bin/sh", {QUELLBEAM_DEMO, build_dir(), "--window"}, "",
                         {"DISPLAY", "WAYLAND_DISPLAY"});
    ASSERT_TRUE(wait_exit(demo));
    EXPECT_TRUE(WIFEXITED(demo.status) && WEXITSTATUS(demo.status) == 1);
    EXPECT_TRUE(starts(demo.output, "The window demo needs a display")) << demo.output;
}

// make demo-window: the same run, with message windows on the display in
// place of the command, and none left at the end.
TEST_F(Demo, WindowVariantShowsWindows) {
    display = start_display();
    ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
    demo = start_program("/bin/sh", {QUELLBEAM_DEMO, build_dir(), "--window"}, "",
                         {"DISPLAY=" + display.name, "WAYLAND_DISPLAY"});
    std::string window = wait_window(display, "quellbeam demo");
    EXPECT_FALSE(window.empty());
    ASSERT_TRUE(wait_exit(demo, 30000)) << demo.output;
    EXPECT_TRUE(WIFEXITED(demo.status) && WEXITSTATUS(demo.status) == 0) << demo.status;
    EXPECT_EQ(seen_in(demo.output).packets.size(), 6u) << demo.output;
    EXPECT_EQ(demo.output.find("quellbeam demo:"), std::string::npos) << "fell back to the console";
    EXPECT_EQ(find_windows(display, "quellbeam demo"), "");
}
