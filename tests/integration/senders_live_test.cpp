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

#include <algorithm>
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

// The screen with what scrolled off its top: the last table, on a terminal
// shorter than it.
static SCREEN_T scrolled(const TMUX_T &t) {
    SCREEN_T lines;
    std::istringstream in(tmux(t, "capture-pane -p -S - -t view"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// A tmux server of the test's own, its socket in a scratch folder.
static TMUX_T new_tmux() {
    TMUX_T t;
    t.dir = scratch_dir();
    t.socket = t.dir + "/tmux.sock";
    return t;
}

// Runs line, a command of the shell, in a pane of width by height, in the
// scratch folder. After it, the pane shows how it ended and whether the
// terminal echoes again.
static void start_pane(const TMUX_T &t, const std::string &line, int width, int height) {
    // Ctrl-C goes to the whole group of the pane: the script itself goes on.
    std::ofstream(t.dir + "/view.sh")
        << "trap '' INT\n"
        << line << "\n"
        << "echo \"ended $?\"\n"
        << "if stty -a | grep -qw -- -echo; then echo 'echo off'; else echo 'echo on'; fi\n"
        << "exec sleep 600\n";
    tmux(t, "new-session -d -s view -x " + std::to_string(width) + " -y " + std::to_string(height) +
                " -c '" + t.dir + "' 'sh view.sh'");
}

// The FIFO feed of the scratch folder, for a command of a pane to read.
static void make_feed(const TMUX_T &t) {
    if (mkfifo((t.dir + "/feed").c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
}

// Holds the feed open for writing, once the pane has opened it to read.
static void open_feed(TMUX_T &t) {
    std::string fifo = t.dir + "/feed";
    long long deadline = monotonic_ms() + 10000;
    while (t.feed < 0 && monotonic_ms() < deadline) {
        t.feed = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (t.feed < 0) usleep(10 * 1000); // ENXIO until the view has it open
    }
    if (t.feed < 0)
        ADD_FAILURE() << "the view never opened its input: " << strerror(errno);
    else
        fcntl(t.feed, F_SETFL, 0);
}

// Starts the live view in a pane of 80 by 24, or of the size given, its
// input the feed, which the test then holds open for writing.
static TMUX_T start_view(const std::string &options, int width = 80, int height = 24) {
    TMUX_T t = new_tmux();
    make_feed(t);
    start_pane(t,
               std::string("env -u NO_COLOR TZ=UTC ") + QUELLBEAM_SENDERS_BINARY + " -live " +
                   options + " < feed",
               width, height);
    open_feed(t);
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

// Whether word goes on the cell before it, of which it is a part: the
// time of "YYYY-MM-DD HH:MM:SS", the causes of "silent, weak link", the
// month and time of "5 Jan 06:10", the rest of "low in 7 d".
static bool part_of(const std::string &before, const std::string &word) {
    static const std::regex MONTH("Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec");
    auto ends = [&](const std::string &end) {
        return before.size() >= end.size() &&
               before.compare(before.size() - end.size(), end.size(), end) == 0;
    };
    bool clock = word.size() == 8 && word[2] == ':' && word[5] == ':';
    bool day = !before.empty() && before.size() <= 2 && isdigit((unsigned char)before[0]);
    bool minutes = word.size() == 5 && word[2] == ':';
    return (clock && before.size() == 10 && before[4] == '-') || ends(",") ||
           (word == "link" && ends("weak")) || (day && std::regex_match(word, MONTH)) ||
           (minutes && before.size() >= 3 &&
            std::regex_match(before.substr(before.size() - 3), MONTH)) ||
           (word == "in" && before == "low") || before.rfind("low in", 0) == 0;
}

// The cells of a line, each a word or the words of one value.
static std::vector<std::string> words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) {
        bool open_forecast = !out.empty() && out.back().rfind("low in", 0) == 0 &&
                             out.back().size() > 7 && out.back().back() == 'd';
        if (!out.empty() && !open_forecast && part_of(out.back(), word))
            out.back() += " " + word;
        else
            out.push_back(word);
    }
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
    EXPECT_EQ(s[0].find("3 senders: 0 silent, 1 low, 0 weak  packets 3"), 21u) << s[0];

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
    static const std::vector<std::string> ALL = {"RID", "STATE",  "SINCE", "AGE",     "PKTS",
                                                 "DBM", "RECENT", "PWR",   "FORECAST"};
    static const std::vector<std::string> NARROW = {"RID", "STATE", "SINCE", "AGE", "PWR"};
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

// A sender on the weakest link falls silent, one on a low battery too, and
// one turns low and is heard on: each row says its causes, since when, and
// the top line counts the flags whatever the state.
TEST(SendersLive, TheStateSaysItsCausesAndSinceWhen) {
    TMUX_T t = start_view("-silent 3", 120, 24);
    ASSERT_GE(t.feed, 0);
    int64_t first = time(NULL);
    std::string lines;
    for (uint16_t i = 0; i < 16; i++)
        lines +=
            echo_of(first, {0x81000001, i, 0, 3000}) + echo_of(first, {0x81000002, i, 120, 2000});
    feed(t, lines + echo_of(first, {0x81000003, 1, 120, 3000}));
    uint16_t tms = 1;
    int64_t low_at = 0;
    long long sent = monotonic_ms();
    auto keep_c = [&] {
        if (monotonic_ms() - sent < 500) return;
        int64_t now = time(NULL);
        if (!low_at) low_at = now;
        feed(t, echo_of(now, {0x81000003, ++tms, 120, 2100}));
        sent = monotonic_ms();
    };
    SCREEN_T s;
    EXPECT_TRUE(wait_screen(
        t,
        [&](const SCREEN_T &s) {
            return row(s, A)["STATE"] == "silent, weak link" &&
                   row(s, B)["STATE"] == "silent, low" && row(s, C)["STATE"] == "low";
        },
        10000, &s, keep_c))
        << text_of(s);
    EXPECT_EQ(row(s, A)["SINCE"], short_of(first)) << text_of(s);
    EXPECT_EQ(row(s, C)["SINCE"], short_of(low_at)) << text_of(s);
    EXPECT_EQ(row(s, A)["RECENT"], "-98.0") << text_of(s);
    EXPECT_NE(s[0].find("3 senders: 2 silent, 2 low, 1 weak"), std::string::npos) << s[0];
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

// Fifteen senders, two of them in trouble: 81000009 last heard 100 s ago on
// a low battery (silent and low), 8100000C on a weak link; the others ok.
// With two faulty lines and one of no form, and 81000001 heard three times.
static const int FLEET_SIZE = 15;
static const std::string SILENT = "81000009", WEAK = "8100000C";

static std::string fleet_lines(int64_t now) {
    std::string lines;
    for (uint32_t i = 1; i <= FLEET_SIZE; i++) {
        TEST_PACKET_T p = {0x81000000 + i, 1, 120, 3000};
        p.ad1 = (uint8_t)(0x10 + i);
        if (i == 9) p.pwr = 2000;
        if (i == 12) p.lqi = 0;
        // Heard once, more than an hour ago: silent.
        lines += echo_of(i == 9 ? now - 4000 : now, p);
    }
    lines += echo_of(now, {0x81000001, 2, 120, 3000}) + echo_of(now, {0x81000001, 3, 120, 3000});
    lines += "[" + stamp_of(now) + "] [ERROR] invalid check-sum = 5A\n";
    lines += "[" + stamp_of(now) + "] [ERROR] invalid packet length = 9\n";
    lines += "noise\n";
    return lines;
}

// The top line's items in the order shown, each with its place in the order
// of need (0 the most needed), for the fleet's true totals.
static const std::vector<std::pair<std::string, int>> FLEET_TOP = {
    {"TIME", 6},     {"15 senders", 0},   {": 1 silent", 1}, {", 1 low", 2},
    {", 1 weak", 3}, {"  packets 17", 4}, {"  errors 2", 5}, {"  lines 20", 7},
};

// The top line with the items of need up to most, TIME for the time.
static std::string top_of(int most) {
    std::string line;
    for (const auto &item : FLEET_TOP) {
        if (item.second > most) continue;
        std::string text = item.first == "TIME" ? "TIME  " : item.first;
        line += line.empty() && text[0] == ' ' ? text.substr(2) : text;
    }
    return line;
}

// The top line with its time, if any, as TIME.
static std::string timeless(const std::string &line) {
    static const std::string LIKE = "2026-12-25 05:24:07";
    if (line.size() < LIKE.size() || line[4] != '-' || line[13] != ':') return line;
    return "TIME" + line.substr(LIKE.size());
}

static std::vector<std::string> sender_rids(const SCREEN_T &s) {
    std::vector<std::string> rids;
    for (const std::string &line : s)
        if (line.rfind("8100", 0) == 0) rids.push_back(line.substr(0, 8));
    return rids;
}

static const std::vector<std::string> TODAY = {"RID", "STATE",  "SINCE", "AGE",     "PKTS",
                                               "DBM", "RECENT", "PWR",   "FORECAST"};
static const std::vector<std::string> WIDE = {
    "RID",    "STATE",    "SINCE", "LAST",   "AGE", "PKTS", "INTVL",
    "MAXGAP", "DBM",      "MEAN",  "RECENT", "SD",  "PWR",  "PWRMIN",
    "TREND",  "FORECAST", "DI",    "AD1",    "AD2", "AD3",  "AD4"};

// What the view of the fleet shows in a pane of a size.
struct FLEET_CASE_T {
    int width, height;
    int most;                          // the least needed item on the top line
    int rows;                          // of senders on the screen
    std::string more;                  // the line of those left out, "" for none
    bool units;                        // the line of units under the headings
    std::vector<std::string> headings; // empty: whatever fits
};

static void look_at_fleet(TMUX_T &t, const FLEET_CASE_T &c) {
    ASSERT_GE(t.feed, 0);
    int64_t now = time(NULL);
    feed(t, fleet_lines(now));
    SCREEN_T s;
    std::string top = top_of(c.most);
    ASSERT_TRUE(wait_screen(
        t,
        [&](const SCREEN_T &s) {
            return !s.empty() && timeless(s[0]) == top && (int)sender_rids(s).size() == c.rows;
        },
        10000, &s))
        << "wanted " << top << ":\n"
        << text_of(s);
    // Trouble first: the silent one, then the weak one.
    std::vector<std::string> rids = sender_rids(s);
    EXPECT_EQ(rids[0], SILENT) << text_of(s);
    if (c.rows > 1) {
        EXPECT_EQ(rids[1], WEAK) << text_of(s);
    }
    // Silent, and low as the top line counts it.
    EXPECT_EQ(row(s, SILENT)["STATE"], "silent, low");
    EXPECT_EQ(text_of(s).find(c.more.empty() ? "... and" : c.more) != std::string::npos,
              !c.more.empty())
        << text_of(s);
    EXPECT_EQ(s.size() > 2 && s[2].find(" mV") != std::string::npos, c.units) << text_of(s);
    if (!c.headings.empty()) {
        EXPECT_EQ(headings(s), c.headings) << text_of(s);
    }
    for (const std::string &line : s)
        EXPECT_LE((int)line.size(), c.width) << line;
    if (c.headings == WIDE) {
        EXPECT_EQ(row(s, WEAK)["LAST"], stamp_of(now));
        EXPECT_EQ(row(s, SILENT)["LAST"], stamp_of(now - 4000));
        EXPECT_EQ(row(s, WEAK)["AD1"], std::to_string((0x10 + 12) * 16));
        EXPECT_EQ(row(s, WEAK)["DI"], "01");
    }
    int weak_rows = 0;
    for (const std::string &line : screen(t, true)) {
        if (line.find(WEAK + " weak") == std::string::npos) continue;
        weak_rows++;
        EXPECT_EQ(line.rfind("\x1b[35m", 0), 0u) << "no magenta: " << line;
    }
    EXPECT_EQ(weak_rows, c.rows > 1 ? 1 : 0);

    // The last table: every row, trouble first, its top line as whole.
    ASSERT_TRUE(end_input(t, &s)) << text_of(s);
    s = scrolled(t);
    rids = sender_rids(s);
    ASSERT_EQ((int)rids.size(), FLEET_SIZE) << text_of(s);
    EXPECT_EQ(rids[0], SILENT);
    EXPECT_EQ(rids[1], WEAK);
    auto heading = std::find_if(s.begin(), s.end(),
                                [](const std::string &l) { return l.rfind("RID ", 0) == 0; });
    ASSERT_NE(heading, s.begin()) << text_of(s);
    EXPECT_EQ(timeless(*(heading - 1)), top) << text_of(s);
}

TEST(SendersLive, TroubleFirstAndAWholeTopLineAtEachSize) {
    static const FLEET_CASE_T CASES[] = {
        {80, 10, 6, 7, "... and 8 more, all ok", false, TODAY},
        {60, 20, 5, FLEET_SIZE, "", true, {}},
        {160, 50, 7, FLEET_SIZE, "", true, WIDE},
        // Too short for all the trouble: what is left out is told by state.
        {80, 4, 6, 1, "... and 14 more: 1 weak, 13 ok", false, TODAY},
    };
    for (const FLEET_CASE_T &c : CASES) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TMUX_T t = start_view("", c.width, c.height);
        look_at_fleet(t, c);
        end_view(t);
    }
}

// The monitor on a port that is not there says why, and ends; the view
// shows its line at the foot, and so does the last table, in a pane wide
// enough for the whole line. The pipe stays open after it, as it would for
// the next monitor of a script that starts it again, until the test ends
// the feed.
TEST(SendersLive, TheMonitorsErrorShowsAtTheFoot) {
    TMUX_T t = new_tmux();
    make_feed(t);
    std::string port = t.dir + "/ttyUSB9";
    start_pane(t,
               "{ TZ=UTC " QUELLBEAM_BINARY " '" + port + "'; exec cat feed; } | env TZ=UTC " +
                   QUELLBEAM_SENDERS_BINARY + " -live",
               120, 24);
    open_feed(t);
    std::string reason = "] [ERROR] open(\"" + port + "\"): No such file or directory";
    auto told = [&](const SCREEN_T &s) {
        for (const std::string &line : s)
            if (line.size() == 20 + reason.size() && line.find(reason) == 20) return true;
        return false;
    };
    [&] {
        ASSERT_GE(t.feed, 0);
        SCREEN_T s;
        ASSERT_TRUE(wait_screen(t, told, 10000, &s)) << text_of(s);
        EXPECT_EQ(tmux(t, "display -p -t view '#{alternate_on}'"), "1\n");
        EXPECT_EQ(s[0].find("0 senders"), 21u) << text_of(s);
        ASSERT_TRUE(end_input(t, &s)) << text_of(s);
        EXPECT_NE(text_of(s).find("ended 0\n"), std::string::npos) << text_of(s);
        EXPECT_EQ(tmux(t, "display -p -t view '#{alternate_on}'"), "0\n");
        EXPECT_TRUE(told(s)) << "not in the last table:\n" << text_of(s);
    }();
    end_view(t);
}

// At 60 columns a long command's result keeps its status, and an error its
// reason: the middle of what the call was given goes. The monitor's read
// error as well as its open error, as they come on standard input.
TEST(SendersLive, TheFootKeepsStatusAndReasonWhole) {
    std::string words;
    for (int i = 0; i < 40; i++)
        words += " word" + std::to_string(i);
    TMUX_T t = start_view("-shell 'echo ${EVENT} ${RID}" + words + " > /dev/null'", 60, 20);
    [&] {
        ASSERT_GE(t.feed, 0);
        int64_t now = time(NULL);
        std::string port = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZQ3B-if00-port0";
        feed(t, "[" + stamp_of(now) + "] [ERROR] open(\"" + port + "\"): Permission denied\n" +
                    "[" + stamp_of(now) + "] [ERROR] read(): Input/output error\n" +
                    echo_of(now, {0x81000003, 1, 120, 2000}));
        auto whole = [&](const SCREEN_T &s) {
            bool command = false, open = false, read = false;
            for (const std::string &line : s) {
                if (line.size() > 60) return false;
                auto ends = [&](const std::string &end) {
                    return line.size() >= end.size() &&
                           line.compare(line.size() - end.size(), end.size(), end) == 0;
                };
                if (line.find("] system(\"echo low 81") == 20 &&
                    line.find("...") != std::string::npos && ends("/dev/null\") = 0"))
                    command = true;
                if (line.find("] [ERROR] open(\"") == 20 && line.find("...") != std::string::npos &&
                    ends("\"): Permission denied"))
                    open = true;
                if (line.find("] [ERROR] read(): Input/output error") == 20) read = true;
            }
            return command && open && read;
        };
        SCREEN_T s;
        ASSERT_TRUE(wait_screen(t, whole, 10000, &s)) << text_of(s);
        ASSERT_TRUE(end_input(t, &s)) << text_of(s);
        EXPECT_TRUE(whole(s)) << "not so in the last table:\n" << text_of(s);
    }();
    end_view(t);
}

// A line of the program's own under the view lands in its foot, where no
// frame draws over it, and stays in the last table: a -prom file and a
// -state file that cannot be written (their folder is not there) each say
// so once, at the first tick that writes them.
TEST(SendersLive, TheOutputsMessagesReachTheFootAndStayInTheLastTable) {
    static const struct {
        const char *option;
        const char *message;
    } CASES[] = {
        {"-prom nowhere/senders.prom",
         "quellbeam-senders: -prom: open(\"nowhere/senders.prom\"): No such file or directory: "
         "the metrics are not written"},
        {"-state nowhere/senders.state",
         "quellbeam-senders: -state: open(\"nowhere/senders.state\"): No such file or directory: "
         "the state is not saved"},
    };
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.option);
        TMUX_T t = start_view(c.option, 200, 24);
        ASSERT_GE(t.feed, 0);
        SCREEN_T s;
        feed(t, echo_of(time(NULL), {0x81000001, 1, 120, 3000}));
        auto shown = [&](const SCREEN_T &s) {
            return !row(s, A).empty() && text_of(s).find(c.message) != std::string::npos;
        };
        EXPECT_TRUE(wait_screen(t, shown, 5000, &s)) << text_of(s);
        // Frames later, it is there still.
        feed(t, echo_of(time(NULL) + 1, {0x81000001, 2, 120, 3000}));
        EXPECT_TRUE(wait_screen(
            t, [&](const SCREEN_T &s) { return row(s, A)["PKTS"] == "2" && shown(s); }, 5000, &s))
            << text_of(s);
        ASSERT_TRUE(end_input(t, &s)) << text_of(s);
        EXPECT_EQ(tmux(t, "display -p -t view '#{alternate_on}'"), "0\n");
        EXPECT_TRUE(shown(s)) << text_of(s);
        end_view(t);
    }
}

// A server of -http that cannot start, as on a port that another program
// listens on, ends the program with status 2 before the view takes the
// terminal, where its one line stays.
TEST(SendersLive, AnHttpPortTakenIsSaidBeforeTheView) {
    int number;
    int taken = listening(&number, 1);
    ASSERT_GE(taken, 0);
    std::string port = std::to_string(number);
    TMUX_T t = start_view("-http 127.0.0.1:" + port);
    SCREEN_T s;
    ASSERT_TRUE(end_input(t, &s)) << text_of(s);
    std::string text = text_of(s);
    EXPECT_TRUE(std::regex_search(text, std::regex("quellbeam-senders: (-http 127.0.0.1:" + port +
                                                   ": the server could not be started|this build "
                                                   "has no HTTP)")))
        << text;
    EXPECT_NE(text.find("ended 2\necho on\n"), std::string::npos) << text;
    EXPECT_EQ(tmux(t, "display -p -t view '#{alternate_on}'"), "0\n");
    end_view(t);
    close(taken);
}

// The owner's names from a senders file that the test writes: beside the
// RIDs where the terminal is wider than 80 columns, in their place at 80; a
// retired sender last, in grey, "retired", in none of the top line's counts
// but its own, while a sender heard with it turns silent and counts.
TEST(SendersLive, NamesBesideOrForTheRidsAndTheRetiredLastInGrey) {
    static const std::string NAMED = "8100A3C1", GONE = "8102F07E", ONCE = "81000031";
    static const struct {
        int width;
        std::string named_row; // how the named sender's row begins
        bool name_column;
    } CASES[] = {
        {80, "Cellar freezer ", false},
        {120, NAMED + " Cellar freezer ", true},
    };
    std::string dir = scratch_dir();
    std::ofstream(dir + "/senders.toml") << "[8100A3C1]\nname = \"Cellar freezer\"\n"
                                            "place = \"Cellar\"\n\n[8102F07E]\nretired = true\n";
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.width);
        TMUX_T t = start_view("-silent 3 -senders-file " + dir + "/senders.toml", c.width, 24);
        ASSERT_GE(t.feed, 0);
        int64_t first = time(NULL);
        feed(t, echo_of(first, {0x8102F07E, 1, 120, 3000}) +
                    echo_of(first, {0x81000031, 1, 120, 3000}));
        uint16_t tms = 1;
        long long sent = 0;
        auto keep_named = [&] {
            if (monotonic_ms() - sent < 500) return;
            feed(t, echo_of(time(NULL), {0x8100A3C1, ++tms, 120, 3000}));
            sent = monotonic_ms();
        };
        SCREEN_T s;
        EXPECT_TRUE(wait_screen(
            t,
            [&](const SCREEN_T &s) {
                return !s.empty() && s[0].find("1 silent") != std::string::npos &&
                       text_of(s).find(c.named_row) != std::string::npos;
            },
            10000, &s, keep_named))
            << text_of(s);
        EXPECT_NE(s[0].find("3 senders: 1 silent, 0 low, 0 weak, 1 retired"), std::string::npos)
            << s[0];
        EXPECT_EQ(headings(s).size() > 1 && headings(s)[1] == "NAME", c.name_column) << text_of(s);
        std::vector<std::string> firsts; // of the rows, in their order
        for (const std::string &line : s)
            for (const std::string &begins : {c.named_row, GONE + " ", ONCE + " "})
                if (line.rfind(begins, 0) == 0) firsts.push_back(begins);
        EXPECT_EQ(firsts, (std::vector<std::string>{ONCE + " ", c.named_row, GONE + " "}))
            << text_of(s);
        bool rid_shown = std::any_of(s.begin(), s.end(), [](const std::string &line) {
            return line.rfind(NAMED + " ", 0) == 0;
        });
        EXPECT_EQ(rid_shown, c.name_column) << text_of(s);
        int grey_rows = 0;
        for (const std::string &line : screen(t, true)) {
            if (line.find(GONE) == std::string::npos) continue;
            grey_rows++;
            EXPECT_EQ(line.rfind("\x1b[90m", 0), 0u) << "no grey: " << line;
            EXPECT_TRUE(std::regex_search(line, std::regex(GONE + " +retired "))) << line;
        }
        EXPECT_EQ(grey_rows, 1);
        end_view(t);
    }
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
