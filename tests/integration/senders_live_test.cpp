// quellbeam-senders -live on a real terminal: tmux, with a server of the
// test's own, runs it in a pane whose screen the test reads with
// capture-pane. The test writes the monitor's lines into a FIFO that is the
// program's standard input, stamped with the clock, and waits for what the
// screen must come to show, never for a time.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "senders_lines.h"

using SCREEN_T = std::vector<std::string>;

static long long monotonic_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A tmux server of the test's own, on a socket in its scratch folder.
namespace {
struct TMUX_T {
    std::string dir;
    std::string socket;
    int feed = -1; // the program's standard input
};
} // namespace

static std::string tmux(const TMUX_T &t, const std::string &args) {
    std::string command = "tmux -S '" + t.socket + "' -f /dev/null " + args + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

static SCREEN_T screen(const TMUX_T &t, bool colours = false) {
    SCREEN_T lines;
    std::istringstream in(
        tmux(t, std::string("capture-pane -p ") + (colours ? "-e " : "") + "-t view"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Starts the live view in a pane of 80 by 24, its input the FIFO, which the
// test then holds open for writing. After the view, the pane shows how it
// ended and whether the terminal echoes again.
static TMUX_T start_view(const std::string &options) {
    TMUX_T t;
    t.dir = scratch_dir();
    t.socket = t.dir + "/tmux.sock";
    std::string fifo = t.dir + "/feed";
    if (mkfifo(fifo.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
    // Ctrl-C goes to the whole group of the pane: the script itself goes on.
    std::ofstream(t.dir + "/view.sh")
        << "trap '' INT\n"
        << "env -u NO_COLOR TZ=UTC " << QUELLBEAM_SENDERS_BINARY << " -live " << options
        << " < feed\n"
        << "echo \"ended $?\"\n"
        << "if stty -a | grep -qw -- -echo; then echo 'echo off'; else echo 'echo on'; fi\n"
        << "exec sleep 600\n";
    tmux(t, "new-session -d -s view -x 80 -y 24 -c '" + t.dir + "' 'sh view.sh'");
    long long deadline = monotonic_ms() + 10000;
    while (t.feed < 0 && monotonic_ms() < deadline) {
        t.feed = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (t.feed < 0) usleep(10 * 1000); // ENXIO until the view has it open
    }
    if (t.feed < 0)
        ADD_FAILURE() << "the view never opened its input: " << strerror(errno);
    else
        fcntl(t.feed, F_SETFL, 0);
    return t;
}

static void end_view(TMUX_T &t) {
    if (t.feed >= 0) close(t.feed);
    tmux(t, "kill-server");
    (void)!system(("rm -rf '" + t.dir + "'").c_str());
}

static void feed(const TMUX_T &t, const std::string &lines) {
    ASSERT_EQ(write(t.feed, lines.data(), lines.size()), (ssize_t)lines.size());
}

// The cells of each sender's row by the headings of the table on screen.
using ROW_T = std::map<std::string, std::string>;

static std::vector<std::string> words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;)
        out.push_back(word);
    return out;
}

static std::vector<std::string> headings(const SCREEN_T &s) {
    for (const std::string &line : s)
        if (line.rfind("RID ", 0) == 0) return words(line);
    return {};
}

static ROW_T row(const SCREEN_T &s, const std::string &rid) {
    std::vector<std::string> names = headings(s);
    for (const std::string &line : s) {
        if (line.rfind(rid + " ", 0) != 0) continue;
        std::vector<std::string> cells = words(line);
        ROW_T r;
        for (size_t i = 0; i < names.size() && i < cells.size(); i++)
            r[names[i]] = cells[i];
        return r;
    }
    return {};
}

// "42s", "12m03s", "5h07m" or "3d04h" in seconds.
static int64_t seconds_of(const std::string &text) {
    int64_t total = 0, value = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            continue;
        }
        total += value * (c == 'd' ? 86400 : c == 'h' ? 3600 : c == 'm' ? 60 : 1);
        value = 0;
    }
    return total;
}

// Reads the screen until it satisfies done, within timeout_ms; meanwhile
// each look may feed the view. The last screen read is left in *last.
static bool wait_screen(
    const TMUX_T &t, const std::function<bool(const SCREEN_T &)> &done, int timeout_ms,
    SCREEN_T *last, const std::function<void()> &meanwhile = [] {}) {
    long long deadline = monotonic_ms() + timeout_ms;
    for (;;) {
        meanwhile();
        *last = screen(t);
        if (done(*last)) return true;
        if (monotonic_ms() >= deadline) return false;
        usleep(50 * 1000);
    }
}

static std::string text_of(const SCREEN_T &s) {
    std::string text;
    for (const std::string &line : s)
        text += line + "\n";
    return text;
}

// Ends the view's input and waits for the script's lines after the view.
static bool end_input(TMUX_T &t, SCREEN_T *s) {
    close(t.feed);
    t.feed = -1;
    return wait_screen(
        t, [](const SCREEN_T &s) { return text_of(s).find("echo o") != std::string::npos; }, 5000,
        s);
}

static const std::string A = "81000001", B = "81000002", C = "81000003";

TEST(SendersLive, RowsAgesSilenceAResizeAndCtrlC) {
    TMUX_T t = start_view("-silent 3 -shell 'echo ${EVENT} ${RID} >> events.txt'");
    ASSERT_GE(t.feed, 0);
    SCREEN_T s;
    int64_t first = time(NULL);
    feed(t, echo_of(first, {0x81000001, 1, 120, 3000}) +
                echo_of(first, {0x81000002, 1, 120, 3000}) +
                echo_of(first, {0x81000003, 1, 120, 2000}));
    ASSERT_TRUE(wait_screen(
        t,
        [](const SCREEN_T &s) {
            return !row(s, A).empty() && !row(s, B).empty() && !row(s, C).empty();
        },
        2000, &s))
        << "no rows within 2 s:\n"
        << text_of(s);
    EXPECT_EQ(row(s, C)["STATE"], "low");
    EXPECT_EQ(row(s, A)["STATE"], "ok");
    EXPECT_EQ(s[0].find("3 senders: 0 silent, 1 low  packets 3"), 21u) << s[0];

    // B keeps sending; A and C stop. Their ages count up, and A turns silent
    // once its age is over 3 s, not before, with the command's result at
    // the foot of the view.
    uint16_t tms = 1;
    long long sent = monotonic_ms();
    auto keep_b = [&] {
        if (monotonic_ms() - sent < 500) return;
        feed(t, echo_of(time(NULL), {0x81000002, ++tms, 120, 3000}));
        sent = monotonic_ms();
    };
    int64_t age = seconds_of(row(s, A)["AGE"]);
    ASSERT_TRUE(wait_screen(
        t, [&](const SCREEN_T &s) { return seconds_of(row(s, A)["AGE"]) > age; }, 5000, &s, keep_b))
        << text_of(s);
    bool consistent = true;
    ASSERT_TRUE(wait_screen(
        t,
        [&](const SCREEN_T &s) {
            ROW_T a = row(s, A);
            bool silent = a["STATE"] == "silent";
            if (!a.empty() && silent != (seconds_of(a["AGE"]) > 3)) consistent = false;
            return silent;
        },
        10000, &s, keep_b))
        << text_of(s);
    EXPECT_TRUE(consistent) << "silent before, or not after, 3 s";
    EXPECT_LE(seconds_of(row(s, A)["AGE"]), 5) << text_of(s);
    EXPECT_EQ(row(s, B)["STATE"], "ok") << text_of(s);
    for (const std::string &line : screen(t, true)) {
        if (line.find(A + " silent") != std::string::npos) {
            EXPECT_EQ(line.rfind("\x1b[31m", 0), 0u) << "no red: " << line;
        }
    }
    ASSERT_TRUE(wait_screen(
        t,
        [](const SCREEN_T &s) {
            return text_of(s).find("system(\"echo silent 81000001 >> events.txt\") = 0") !=
                   std::string::npos;
        },
        5000, &s, keep_b))
        << text_of(s);

    // Narrower: the least needed columns go, the rest fits. A frame of the
    // other width, cut or widened by tmux, is not yet the view's answer.
    static const std::vector<std::string> ALL = {"RID", "STATE", "AGE", "PKTS", "INTVL",  "MAXGAP",
                                                 "DBM", "MEAN",  "SD",  "PWR",  "PWRMIN", "TREND"};
    static const std::vector<std::string> NARROW = {"RID",   "STATE", "AGE", "PKTS",
                                                    "INTVL", "DBM",   "PWR"};
    auto redrawn = [](int width, const std::vector<std::string> &names) {
        return [width, names](const SCREEN_T &s) {
            if (headings(s) != names) return false;
            for (const std::string &line : s)
                if ((int)line.size() > width) return false;
            return true;
        };
    };
    tmux(t, "resize-window -t view -x 52 -y 20");
    ASSERT_TRUE(wait_screen(t, redrawn(52, NARROW), 5000, &s, keep_b)) << text_of(s);
    EXPECT_EQ(row(s, A)["STATE"], "silent");
    tmux(t, "resize-window -t view -x 80 -y 24");
    ASSERT_TRUE(wait_screen(t, redrawn(80, ALL), 5000, &s, keep_b)) << text_of(s);

    // Ctrl-C: the first screen is back, with the last table and the
    // terminal's echo.
    tmux(t, "send-keys -t view C-c");
    ASSERT_TRUE(wait_screen(
        t, [](const SCREEN_T &s) { return text_of(s).find("echo o") != std::string::npos; }, 5000,
        &s))
        << text_of(s);
    std::string text = text_of(s);
    EXPECT_NE(text.find("ended 130\necho on\n"), std::string::npos) << text;
    EXPECT_EQ(tmux(t, "display -p -t view '#{alternate_on}'"), "0\n");
    EXPECT_EQ(headings(s), ALL) << text;
    for (const std::string &rid : {A, B, C})
        EXPECT_FALSE(row(s, rid).empty()) << rid << " not in the last table:\n" << text;
    end_view(t);
}

TEST(SendersLive, TheEndOfTheInputLeavesTheLastTable) {
    TMUX_T t = start_view("");
    ASSERT_GE(t.feed, 0);
    SCREEN_T s;
    feed(t, echo_of(time(NULL), {0x81000001, 1, 120, 3000}));
    ASSERT_TRUE(wait_screen(
        t, [](const SCREEN_T &s) { return !row(s, A).empty(); }, 2000, &s))
        << text_of(s);
    EXPECT_EQ(tmux(t, "display -p -t view '#{alternate_on}'"), "1\n");
    ASSERT_TRUE(end_input(t, &s)) << text_of(s);
    std::string text = text_of(s);
    EXPECT_NE(text.find("ended 0\necho on\n"), std::string::npos) << text;
    EXPECT_EQ(tmux(t, "display -p -t view '#{alternate_on}'"), "0\n");
    EXPECT_EQ(row(s, A)["PKTS"], "1") << text;
    end_view(t);
}

// With the live view the command's output and errors go to the activity
// log, after the command's own entry, and never to the terminal, where the
// next redraw would wipe them. Everything that the pane was sent is recorded
// (pipe-pane), wiped or not.
TEST(SendersLive, TheCommandsOutputGoesToTheActivityLog) {
    TMUX_T t = start_view("-shell 'echo printed ${EVENT}; echo oops >&2'");
    ASSERT_GE(t.feed, 0);
    std::string pane_log = t.dir + "/pane.log";
    tmux(t, "pipe-pane -t view 'cat >> \"" + pane_log + "\"'");
    SCREEN_T s;
    feed(t, echo_of(time(NULL), {0x81000001, 1, 120, 2000}));
    ASSERT_TRUE(wait_screen(
        t, [](const SCREEN_T &s) { return text_of(s).find(">&2\") = 0") != std::string::npos; },
        5000, &s))
        << text_of(s);
    std::string log = read_file(t.dir + "/quellbeam.txt");
    EXPECT_NE(log.find("] echo printed low; echo oops >&2\nprinted low\noops\n"), std::string::npos)
        << log;
    ASSERT_TRUE(end_input(t, &s)) << text_of(s);
    long long deadline = monotonic_ms() + 5000;
    std::string sent;
    while ((sent = read_file(pane_log)).find("echo o") == std::string::npos &&
           monotonic_ms() < deadline)
        usleep(20 * 1000);
    EXPECT_NE(sent.find("echo o"), std::string::npos) << "the pane's record is not whole";
    EXPECT_FALSE(std::regex_search(sent, std::regex("printed low[\r\n]|[\r\n]oops"))) << sent;
    end_view(t);
}
