// quellbeam-senders, the real binary, on captures that the tests make: every
// value of every sender against what the test computes from the packets it
// put in, in the JSON, CSV and table forms; packets heard by two receivers;
// bad input; the command line; the cap on senders.
#include <gtest/gtest.h>

#include <math.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "senders_lines.h"

static const int64_t T0 = 1798000000; // 2026-12-23 04:26:40 UTC

static RUN_T run_senders(const std::vector<std::string> &args) {
    return run_with_input(QUELLBEAM_SENDERS_BINARY, args, "", UTC);
}

static void write_file(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

namespace {
struct HEARD_T {
    int64_t time;
    TEST_PACKET_T packet;
};
} // namespace

// What the test expects of a sender, computed from its packets.
namespace {
struct SENDER_VALUES_T {
    std::map<std::string, std::string> exact;
    std::map<std::string, double> near; // shown with one decimal
};
} // namespace

static std::string number(int64_t value) {
    return std::to_string(value);
}

// A sender's gaps, between the starts of its transmissions: a packet within
// 5 s of the one before is of its transmission.
static std::vector<int64_t> gaps_of(const std::vector<HEARD_T> &sent) {
    std::vector<int64_t> gaps;
    int64_t start = sent.front().time;
    for (size_t i = 1; i < sent.size(); i++) {
        if (sent[i].time - sent[i - 1].time <= 5) continue;
        gaps.push_back(sent[i].time - start);
        start = sent[i].time;
    }
    return gaps;
}

// The median of a sender's gaps, or NAN for none.
static double median_gap(const std::vector<HEARD_T> &sent) {
    std::vector<int64_t> gaps = gaps_of(sent);
    if (gaps.empty()) return NAN;
    std::sort(gaps.begin(), gaps.end());
    size_t n = gaps.size();
    return n % 2 ? gaps[n / 2] : (gaps[n / 2 - 1] + gaps[n / 2]) / 2.0;
}

// The silence after which a sender of these gaps is silent: three of its
// intervals or half as much again as nine in ten of its gaps (nearest
// rank), a minute at least; an hour while it has none.
static int64_t silent_after_of(std::vector<int64_t> gaps, int64_t silent) {
    if (silent) return silent;
    if (gaps.empty()) return 3600;
    std::sort(gaps.begin(), gaps.end());
    size_t n = gaps.size();
    double median = n % 2 ? gaps[n / 2] : (gaps[n / 2 - 1] + gaps[n / 2]) / 2.0;
    int64_t p90 = gaps[(n * 90 + 99) / 100 - 1];
    return std::max<int64_t>({60, (int64_t)ceil(3 * median), (int64_t)ceil(1.5 * (double)p90)});
}

// The flags as judged at each packet, from the packets alone: low below the
// limit and well again 100 mV above it; weak while the mean dBm of the
// latest 16 packets is below -90, well again 3 dB above; each since the
// packet that turned it on; well since the packet that ended both; heard
// since the first packet after a silence longer than its silent_after, once
// it had a gap; the gaps between the starts of transmissions (a packet
// within 5 s of the one before is of its transmission).
namespace {
struct FLAGS_T {
    bool low = false, weak = false;
    int64_t low_since = 0, weak_since = 0, well_since = 0, heard_since = 0;
    double recent = 0;
};
} // namespace

static FLAGS_T flags_of(const std::vector<HEARD_T> &sent, int64_t silent, int low) {
    FLAGS_T f;
    std::vector<int64_t> gaps;
    int64_t start = sent.front().time;
    for (size_t i = 0; i < sent.size(); i++) {
        int64_t t = sent[i].time;
        if (i == 0) f.heard_since = t;
        if (i > 0 && t > sent[i - 1].time) {
            if ((silent || !gaps.empty()) && t - sent[i - 1].time > silent_after_of(gaps, silent))
                f.heard_since = t;
            if (t - sent[i - 1].time > 5) {
                gaps.push_back(t - start);
                start = t;
            }
        }
        double sum = 0;
        size_t from = i + 1 >= 16 ? i + 1 - 16 : 0;
        for (size_t j = from; j <= i; j++)
            sum += dbm_of(sent[j].packet.lqi);
        f.recent = sum / (double)(i + 1 - from);
        bool troubled = f.low || f.weak;
        f.low = sent[i].packet.pwr < low || (f.low && sent[i].packet.pwr < low + 100);
        f.weak = f.recent < -90 || (f.weak && f.recent < -87);
        f.low_since = f.low ? (f.low_since ? f.low_since : t) : 0;
        f.weak_since = f.weak ? (f.weak_since ? f.weak_since : t) : 0;
        if (troubled && !f.low && !f.weak) f.well_since = t;
    }
    return f;
}

static std::string iso_or_null(int64_t time) {
    return time ? iso_of(time) : "null";
}

// The values that tell a sender's state: its flags whatever the state,
// since when, and no forecast for packets of less than a day.
static void expect_state(SENDER_VALUES_T *e, const std::vector<HEARD_T> &sent, int64_t age,
                         int64_t silent, int low) {
    FLAGS_T f = flags_of(sent, silent, low);
    bool is_silent = age > silent_after_of(gaps_of(sent), silent);
    std::string state = is_silent ? "silent" : f.low ? "low" : f.weak ? "weak" : "ok";
    e->exact["state"] = state;
    e->exact["low"] = f.low ? "true" : "false";
    e->exact["weak"] = f.weak ? "true" : "false";
    e->near["dbm_recent"] = f.recent;
    ASSERT_LT(sent.back().time - sent.front().time, 86400);
    e->exact["low_in_days"] = "null";
    int64_t since = state == "silent" ? sent.back().time
                    : state == "low"  ? f.low_since
                    : state == "weak" ? f.weak_since
                                      : std::max(f.heard_since, f.well_since);
    e->exact["since"] = iso_or_null(since);
    e->exact["low_since"] = iso_or_null(f.low_since);
    e->exact["weak_since"] = iso_or_null(f.weak_since);
}

static SENDER_VALUES_T expect_sender(const std::vector<HEARD_T> &sent, int64_t now, int64_t silent,
                                     int low) {
    SENDER_VALUES_T e;
    const HEARD_T &last = sent.back();
    char rid[16];
    snprintf(rid, sizeof rid, "%08X", last.packet.rid);
    e.exact["RID"] = rid;
    e.exact["packets"] = number((int64_t)sent.size());
    e.exact["first"] = iso_of(sent.front().time);
    e.exact["last"] = iso_of(last.time);
    int64_t age = now - last.time;
    e.exact["age_s"] = number(age);
    double median = median_gap(sent);
    // The silence still going on counts as one.
    int64_t longest = age;
    for (size_t i = 1; i < sent.size(); i++)
        longest = std::max(longest, sent[i].time - sent[i - 1].time);
    if (gaps_of(sent).empty())
        e.exact["interval_s"] = "null";
    else
        e.near["interval_s"] = median;
    e.exact["silence_max_s"] = gaps_of(sent).empty() && age == 0 ? "null" : number(longest);
    double sum = 0, squares = 0;
    int lowest = 0, highest = -200, pwr_min = 65535;
    for (const HEARD_T &s : sent) {
        int dbm = dbm_of(s.packet.lqi);
        sum += dbm;
        lowest = std::min(lowest, dbm);
        highest = std::max(highest, dbm);
        pwr_min = std::min(pwr_min, (int)s.packet.pwr);
    }
    double mean = sum / sent.size();
    for (const HEARD_T &s : sent)
        squares += (dbm_of(s.packet.lqi) - mean) * (dbm_of(s.packet.lqi) - mean);
    e.exact["dbm_last"] = number(dbm_of(last.packet.lqi));
    e.near["dbm_mean"] = mean;
    e.near["dbm_sd"] = sqrt(squares / sent.size());
    e.exact["dbm_min"] = number(lowest);
    e.exact["dbm_max"] = number(highest);
    e.exact["pwr_last"] = number(last.packet.pwr);
    e.exact["pwr_min"] = number(pwr_min);
    // The least-squares slope in mV a second, from the textbook's formula.
    double st = 0, sp = 0, stt = 0, stp = 0, n = (double)sent.size();
    for (const HEARD_T &s : sent) {
        double t = (double)(s.time - T0), p = s.packet.pwr;
        st += t, sp += p, stt += t * t, stp += t * p;
    }
    if (last.time - sent.front().time >= 3600)
        e.near["pwr_trend_mv_day"] = (n * stp - st * sp) / (n * stt - st * st) * 86400;
    else
        e.exact["pwr_trend_mv_day"] = "null";
    char di[4];
    snprintf(di, sizeof di, "%02X", last.packet.di);
    e.exact["DI"] = di;
    e.exact["AD1"] = number(last.packet.ad1 * 16);
    e.exact["AD2"] = "512";
    e.exact["AD3"] = "768";
    e.exact["AD4"] = "1024";
    expect_state(&e, sent, age, silent, low);
    // No senders file names them.
    e.exact["name"] = "null";
    e.exact["place"] = "null";
    return e;
}

static void expect_values(const std::map<std::string, std::string> &shown, const SENDER_VALUES_T &e,
                          const std::string &null_text) {
    EXPECT_EQ(shown.size(), e.exact.size() + e.near.size());
    std::string rid = e.exact.at("RID");
    for (const auto &[name, value] : e.exact) {
        ASSERT_TRUE(shown.count(name)) << rid << " has no " << name;
        EXPECT_EQ(shown.at(name), value == "null" ? null_text : value) << rid << " " << name;
    }
    for (const auto &[name, value] : e.near) {
        ASSERT_TRUE(shown.count(name)) << rid << " has no " << name;
        EXPECT_NEAR(atof(shown.at(name).c_str()), value, 0.05 + 1e-9) << rid << " " << name;
    }
}

// Five senders whose values differ in what they test: a long one with a
// trend, a low one of two packets, a silent one of one packet, one silent
// by three of its intervals (60 s), one not yet silent by three (90 s).
static std::map<uint32_t, std::vector<HEARD_T>> five_senders(int64_t *end) {
    std::map<uint32_t, std::vector<HEARD_T>> senders;
    static const int64_t GAPS[] = {100, 120, 90, 300, 110};
    int64_t t = T0;
    for (int i = 0; i < 45; i++) {
        TEST_PACKET_T p{0x81000001,
                        (uint16_t)i,
                        (uint8_t)((i * 37 + 11) % 256),
                        (uint16_t)(3000 - 2 * i - i % 3),
                        (uint8_t)(i % 4),
                        (uint8_t)i};
        senders[p.rid].push_back({t, p});
        t += GAPS[i % 5];
    }
    *end = senders[0x81000001].back().time;
    senders[0x81000002] = {{*end - 200, {0x81000002, 7, 200, 2100}},
                           {*end - 30, {0x81000002, 8, 190, 2150}}};
    senders[0x81000003] = {{T0 + 50, {0x81000003, 1, 90, 2900}}};
    for (int i = 0; i < 10; i++) {
        senders[0x81000004].push_back(
            {*end - 61 - 20 * (9 - i), {0x81000004, (uint16_t)i, (uint8_t)(60 + i), 2400}});
        senders[0x81000005].push_back(
            {*end - 80 - 30 * (9 - i), {0x81000005, (uint16_t)i, (uint8_t)(60 + i), 2400}});
    }
    return senders;
}

// Every packet in the order of its time, with bad lines and an empty one
// among them, as one capture; its lines and its errors are counted into the
// totals.
namespace {
struct TEST_CAPTURE_T {
    std::string text;
    int lines = 0;
    int packets = 0;
};
} // namespace

static void add_line(TEST_CAPTURE_T *capture, const std::string &line) {
    capture->text += line;
    capture->lines++;
}

static void add_bad_lines(TEST_CAPTURE_T *capture, int64_t time) {
    std::mt19937 random(5);
    std::string noise;
    for (int i = 0; i < 3000; i++) {
        char c = (char)(random() & 0xFF);
        noise += c == '\n' ? 'x' : c; // one line of noise: NUL, Ctrl-Z and all
    }
    std::string stamp = "[" + stamp_of(time) + "] ";
    std::string faulty = hex_text({0x81000001, 99, 10, 3000});
    faulty[47] = faulty[47] == '0' ? '1' : '0';
    for (const std::string &line :
         {noise + "\n", std::string(10000, '7') + "\n", stamp + faulty + "\r\n",
          stamp + "[ERROR] invalid check-sum = 01\r\n", stamp + "0123\n",
          stamp + "[ERROR] invalid packet length = 4\n",
          stamp + "[ERROR] invalid packet length = 256\n", std::string("LID = 01\n"),
          stamp + "system(\"true\") = 0\n", std::string("\n")})
        add_line(capture, line);
}

static TEST_CAPTURE_T capture_of(const std::map<uint32_t, std::vector<HEARD_T>> &senders,
                                 int64_t end) {
    std::vector<HEARD_T> all;
    for (const auto &[rid, sent] : senders)
        all.insert(all.end(), sent.begin(), sent.end());
    std::stable_sort(all.begin(), all.end(),
                     [](const HEARD_T &a, const HEARD_T &b) { return a.time < b.time; });
    TEST_CAPTURE_T capture;
    for (size_t i = 0; i < all.size(); i++) {
        add_line(&capture, echo_of(all[i].time, all[i].packet));
        capture.packets++;
        if (i == all.size() / 2) add_bad_lines(&capture, all[i].time);
    }
    // "Now" is the latest packet's time, end: the monitor's last lines, stamped
    // later, are no packets.
    add_line(&capture, "[" + stamp_of(end + 10) + "] [ERROR] read(): Input/output error\n");
    capture.text += "[" + stamp_of(end + 10) + "] 0102030478"; // cut short: a line, no packet
    capture.lines++;
    return capture;
}

static std::string totals_json(const TEST_CAPTURE_T &capture, int duplicates, size_t senders) {
    return "{\"lines\":" + number(capture.lines) + ",\"packets\":" + number(capture.packets) +
           ",\"duplicates\":" + number(duplicates) +
           ",\"checksum_errors\":1,\"length_errors\":2,\"senders\":" + number((int64_t)senders) +
           ",\"refused_records\":0}";
}

TEST(Senders, EveryValueOfACaptureInTheJsonForm) {
    int64_t end;
    auto senders = five_senders(&end);
    TEST_CAPTURE_T capture = capture_of(senders, end);
    std::string dir = scratch_dir();
    write_file(dir + "/capture.txt", capture.text);
    static const struct {
        std::vector<std::string> options;
        int64_t silent;
        int low;
    } CASES[] = {
        {{}, 0, 2200},
        {{"-silent", "70"}, 70, 2200},
        {{"-low", "2500", "-json"}, 0, 2500},
    };
    for (const auto &c : CASES) {
        std::vector<std::string> args = c.options;
        args.insert(args.begin(), "-json");
        args.push_back(dir + "/capture.txt");
        RUN_T run = run_senders(args);
        EXPECT_EQ(exit_status(run), 0);
        EXPECT_EQ(run.errors, "");
        std::vector<std::string> lines = lines_of(run.output);
        ASSERT_EQ(lines.size(), senders.size() + 1) << run.output;
        size_t i = 0;
        for (const auto &[rid, sent] : senders) // sorted by RID, as the output
            expect_values(json_fields(lines[i++]), expect_sender(sent, end, c.silent, c.low),
                          "null");
        EXPECT_EQ(lines.back(), totals_json(capture, 0, senders.size()));
        stop(run);
    }
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// The cells of a table line and where each begins and ends.
namespace {
struct TABLE_CELL_T {
    std::string text;
    size_t begin, end;
};
} // namespace

static std::vector<TABLE_CELL_T> cells_of(const std::string &line) {
    std::vector<TABLE_CELL_T> cells;
    for (size_t at = 0; (at = line.find_first_not_of(' ', at)) != std::string::npos;) {
        size_t end = std::min(line.find(' ', at), line.size());
        cells.push_back({line.substr(at, end - at), at, end});
        at = end;
    }
    return cells;
}

// How the narrow table says a value in words, from its JSON record: the
// state with the flags that it does not say, since when as "23 Dec 04:30",
// the forecast as "low in 24 d" of a sender not low yet.
using WORDS_T = std::map<std::string, std::string (*)(const std::map<std::string, std::string> &)>;

static std::string since_words(const std::map<std::string, std::string> &r) {
    static const char *const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string &iso = r.at("since"); // in UTC, as the tests run it
    if (iso == "null") return "-";
    return std::to_string(atoi(iso.substr(8, 2).c_str())) + " " +
           MONTHS[atoi(iso.substr(5, 2).c_str()) - 1] + " " + iso.substr(11, 5);
}

static std::string forecast_of(const std::map<std::string, std::string> &r) {
    const std::string &days = r.at("low_in_days");
    if (days == "null" || r.at("low") == "true") return "-"; // low already
    double value = atof(days.c_str());
    return value < 1 ? "low in <1 d" : "low in " + std::to_string((long long)value) + " d";
}

static const WORDS_T NARROW_WORDS = {
    {"state", verdict_of}, {"since", since_words}, {"low_in_days", forecast_of}};

static const std::set<std::string> TEXT_VALUES = {
    "RID", "first", "last", "DI", "state", "since", "low_since", "weak_since", "name", "place"};

// The line that files which end long before the clock add after the
// totals, taken off lines: whether there was one.
static bool take_age_line(std::vector<std::string> *lines) {
    if (lines->empty() || lines->back().rfind("the capture ends ", 0) != 0) return false;
    EXPECT_TRUE(std::regex_match(lines->back(),
                                 std::regex("the capture ends [0-9]+ (d [0-9]+ h|h [0-9]+ min) "
                                            "before now")))
        << lines->back();
    lines->pop_back();
    return true;
}

// A table's rows against the JSON records: each cell the value of the name
// that its heading stands for ("-" for null) or those words of it, text and
// words to the left and numbers to the right of their column: a column's
// cells begin (or end) where its heading does. Then a gap, and the totals,
// on one line or broken between whole items onto more.
static void expect_table(std::vector<std::string> lines, const std::vector<std::string> &records,
                         const std::vector<std::string> &names, const std::string &totals,
                         const WORDS_T &words = {}) {
    (void)take_age_line(&lines);
    ASSERT_GE(lines.size(), records.size() + 2); // the records' totals, and a gap
    std::vector<TABLE_CELL_T> heads = cells_of(lines[0]);
    ASSERT_EQ(heads.size(), names.size()) << lines[0];
    for (size_t s = 0; s + 1 < records.size(); s++) {
        std::map<std::string, std::string> values = json_fields(records[s]);
        std::string row = lines[s + 1], rest = row;
        for (size_t c = 0; c < names.size(); c++) {
            ASSERT_TRUE(values.count(names[c])) << names[c];
            std::string value = values[names[c]];
            bool worded = words.count(names[c]) > 0;
            std::string cell = worded ? words.at(names[c])(values) : value == "null" ? "-" : value;
            // The values that JSON quotes, null ones too, are text.
            bool text = worded || TEXT_VALUES.count(names[c]) > 0;
            size_t at = text                          ? heads[c].begin
                        : heads[c].end >= cell.size() ? heads[c].end - cell.size()
                                                      : 0;
            EXPECT_EQ(row.substr(std::min(at, row.size()), cell.size()), cell)
                << names[c] << ": " << row;
            size_t end = std::min(at + cell.size(), row.size());
            EXPECT_TRUE(end == row.size() || row[end] == ' ') << names[c] << ": " << row;
            EXPECT_TRUE(at == 0 || row[at - 1] == ' ') << names[c] << ": " << row;
            if (at < rest.size()) rest.replace(at, end - at, end - at, ' ');
        }
        EXPECT_EQ(rest.find_first_not_of(' '), std::string::npos) << "more in: " << row;
    }
    EXPECT_EQ(lines[records.size()], "");
    std::string shown = lines[records.size() + 1];
    for (size_t i = records.size() + 2; i < lines.size(); i++)
        shown += "  " + lines[i];
    EXPECT_EQ(shown, totals);
}

static std::string totals_line(const TEST_CAPTURE_T &capture, size_t senders) {
    return "lines " + number(capture.lines) + "  packets " + number(capture.packets) +
           "  duplicates 0  checksum_errors 1  length_errors 2  senders " +
           number((int64_t)senders) + "  refused_records 0";
}

// -wide: every value, under the names of the CSV's header, in its order.
TEST(Senders, TheWideTableAndCsvShowTheJsonValuesAlignedAndInOrder) {
    int64_t end;
    auto senders = five_senders(&end);
    TEST_CAPTURE_T capture = capture_of(senders, end);
    std::string dir = scratch_dir();
    write_file(dir + "/capture.txt", capture.text);
    RUN_T json = run_senders({"-json", dir + "/capture.txt"});
    RUN_T csv = run_senders({"-csv", dir + "/capture.txt"});
    RUN_T table = run_senders({"-wide", dir + "/capture.txt"});
    std::vector<std::string> records = lines_of(json.output), rows = lines_of(csv.output),
                             lines = lines_of(table.output);
    ASSERT_EQ(records.size(), senders.size() + 1);
    ASSERT_EQ(rows.size(), senders.size() + 1);
    std::vector<std::string> names;
    for (const TABLE_CELL_T &cell : cells_of(lines.at(0)))
        names.push_back(cell.text);
    ASSERT_EQ(names.size(), 30u);
    std::string header;
    for (const std::string &name : names)
        header += (header.empty() ? "" : ",") + name;
    EXPECT_EQ(rows[0], header);
    for (size_t s = 0; s < senders.size(); s++) {
        std::map<std::string, std::string> values = json_fields(records[s]);
        EXPECT_EQ(values.size(), names.size());
        std::stringstream row(rows[s + 1]);
        for (const std::string &name : names) {
            std::string cell;
            std::getline(row, cell, ',');
            EXPECT_EQ(cell, values[name] == "null" ? "" : values[name]) << name;
        }
    }
    expect_table(lines, records, names, totals_line(capture, senders.size()));
    (void)take_age_line(&lines);
    EXPECT_EQ(lines.back(), totals_line(capture, senders.size())); // on one line
    for (RUN_T *run : {&json, &csv, &table})
        stop(*run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// Without -wide the table fits a terminal of 80 columns, a sender a line
// with its state in words second, even with the widest cells that a fleet
// realistically has: a sender silent for 40 days on a low battery and a
// weak link, one whose battery is low in weeks, one that falls by
// thousands of mV a day. Its headings are shorter than the values' names.
TEST(Senders, TheDefaultTableFits80ColumnsWithTheStateSecond) {
    int64_t end;
    auto senders = five_senders(&end);
    int64_t days = 40 * 86400;
    senders[0x8F00000A] = {{end - days, {0x8F00000A, 1, 0, 2100}}};
    for (int i = 0; i < 3; i++)
        senders[0x8F00000B].push_back(
            {end - 86400 * (2 - i), {0x8F00000B, (uint16_t)i, 255, (uint16_t)(3500 - 50 * i)}});
    for (int i = 0; i < 4; i++)
        senders[0x8F00000C].push_back(
            {end - 1200 * (3 - i), {0x8F00000C, (uint16_t)i, 40, (uint16_t)(3600 - 400 * i)}});
    TEST_CAPTURE_T capture = capture_of(senders, end);
    std::string dir = scratch_dir();
    write_file(dir + "/capture.txt", capture.text);
    RUN_T json = run_senders({"-json", dir + "/capture.txt"});
    RUN_T table = run_senders({dir + "/capture.txt"});
    std::vector<std::string> records = lines_of(json.output), lines = lines_of(table.output);
    ASSERT_EQ(records.size(), senders.size() + 1);
    ASSERT_FALSE(lines.empty());
    std::string headings = std::regex_replace(lines[0], std::regex(" +"), " ");
    EXPECT_EQ(headings, "RID state since packets pwr forecast");
    expect_table(lines, records, {"RID", "state", "since", "packets", "pwr_last", "low_in_days"},
                 totals_line(capture, senders.size()), NARROW_WORDS);
    // The widest cells are there: all the causes, and weeks of battery.
    EXPECT_NE(table.output.find("8F00000A  silent, low, weak link  "), std::string::npos)
        << table.output;
    EXPECT_NE(table.output.find("  low in 24 d\n"), std::string::npos) << table.output;
    for (const std::string &line : lines)
        EXPECT_LE(line.size(), 80u) << line;
    for (RUN_T *run : {&json, &table})
        stop(*run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// Two receivers hear the same sender; one also hears a second. Their
// monitors' captures go through the real quellbeam-decode, one in UTC and
// one in Nepal's time (+05:45), and the records meet in one stream, in the
// order of their times, as from one MQTT broker.
TEST(Senders, APacketHeardByTwoReceiversCountsOnceWithTheBetterLink) {
    std::string dir = scratch_dir();
    std::string near, far;
    std::vector<HEARD_T> kept;                   // with the better LQI of each packet's copies
    std::vector<std::pair<int64_t, bool>> order; // time, and whether the far copy
    auto both = [&](int64_t t, TEST_PACKET_T p, uint8_t far_lqi) {
        near += echo_of(t, p);
        TEST_PACKET_T copy = p;
        copy.lqi = far_lqi;
        far += echo_of(t + 2 + 20700, copy); // its clock 2 s ahead, in local time
        p.lqi = std::max(p.lqi, far_lqi);
        kept.push_back({t, p});
    };
    for (int i = 0; i < 20; i++)
        both(T0 + 30 * i, {0x81000001, (uint16_t)i, (uint8_t)(100 + i), 3000},
             (uint8_t)(i % 2 ? 150 : 50));
    // The same TMS again, long after: another packet.
    near += echo_of(T0 + 30 * 25, {0x81000001, 5, 120, 2990});
    kept.push_back({T0 + 30 * 25, {0x81000001, 5, 120, 2990}});
    both(T0 + 30 * 26, {0x81000001, 21, 90, 2990}, 160);
    std::vector<HEARD_T> second;
    for (int i = 0; i < 5; i++) {
        second.push_back({T0 + 7 + 60 * i, {0x81000002, (uint16_t)(40 + i), 70, 2800}});
        far += echo_of(second.back().time + 2 + 20700, second.back().packet);
    }
    write_file(dir + "/near.txt", near);
    write_file(dir + "/far.txt", far);
    RUN_T near_json = start_program(QUELLBEAM_DECODE_BINARY, {dir + "/near.txt"}, "", UTC);
    RUN_T far_json =
        start_program(QUELLBEAM_DECODE_BINARY, {dir + "/far.txt"}, "", {"TZ=Asia/Kathmandu"});
    ASSERT_TRUE(wait_exit(near_json));
    ASSERT_TRUE(wait_exit(far_json));
    ASSERT_NE(far_json.output.find("+05:45\""), std::string::npos) << far_json.output;

    // Merged by time; a record's TIM is read with its offset.
    std::vector<std::string> near_lines = lines_of(near_json.output),
                             far_lines = lines_of(far_json.output);
    std::vector<std::pair<int64_t, std::string>> merged;
    for (size_t i = 0; i < near_lines.size(); i++)
        merged.push_back(
            {i < 20 ? T0 + 30 * (int64_t)i : T0 + 30 * (25 + (int64_t)i - 20), near_lines[i]});
    for (size_t i = 0; i < 20; i++)
        merged.push_back({T0 + 30 * (int64_t)i + 2, far_lines[i]});
    merged.push_back({T0 + 30 * 26 + 2, far_lines[20]});
    for (size_t i = 0; i < 5; i++)
        merged.push_back({second[i].time + 2, far_lines[21 + i]});
    std::stable_sort(merged.begin(), merged.end());
    std::string stream;
    for (const auto &[time, line] : merged)
        stream += line + "\n";
    write_file(dir + "/merged.json", stream);

    RUN_T run = run_senders({"-json", dir + "/merged.json"});
    EXPECT_EQ(exit_status(run), 0);
    std::vector<std::string> lines = lines_of(run.output);
    ASSERT_EQ(lines.size(), 3u) << run.output;
    int64_t now = T0 + 30 * 26 + 2; // the latest time of the input: a far copy's
    SENDER_VALUES_T first = expect_sender(kept, now, 0, 2200);
    SENDER_VALUES_T other = expect_sender(second, now, 0, 2200);
    // As the stream wrote them: the far receiver's times in its own zone.
    other.exact["first"] = "2026-12-23T10:11:49+05:45";
    other.exact["last"] = "2026-12-23T10:15:49+05:45";
    other.exact["age_s"] = other.exact["silence_max_s"] = number(now - (second.back().time + 2));
    other.exact["since"] = iso_of(second.back().time + 2); // silent since its latest, far copy
    expect_values(json_fields(lines[0]), first, "null");
    expect_values(json_fields(lines[1]), other, "null");
    EXPECT_EQ(lines[2], "{\"lines\":48,\"packets\":48,\"duplicates\":21,\"checksum_errors\":0,"
                        "\"length_errors\":0,\"senders\":2,\"refused_records\":0}");
    for (RUN_T *r : {&near_json, &far_json, &run})
        stop(*r);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// Records tagged on their way by the real jq are read as they are, whatever
// it adds; lines that begin as JSON objects but are no records are counted,
// with one message at the first.
TEST(Senders, TaggedRecordsAreReadAndOthersRefusedWithOneMessage) {
    std::string dir = scratch_dir();
    std::string capture;
    for (int i = 0; i < 30; i++)
        capture += echo_of(T0 + 10 * i, {0x81000001u + (uint32_t)(i % 3), (uint16_t)i, 100, 3000});
    write_file(dir + "/capture.txt", capture);
    RUN_T tag =
        run_with_input("/bin/sh",
                       {"-c",
                        "'" QUELLBEAM_DECODE_BINARY "' \"$0\" | jq -c '. + {receiver: \"north\", "
                        "hops: [1, {via: null}], gain: -1.5, note: \"a \\\"quoted\\\" \\u00e9\"}'",
                        dir + "/capture.txt"},
                       "", UTC);
    ASSERT_EQ(exit_status(tag), 0) << tag.errors;
    std::vector<std::string> tagged = lines_of(tag.output);
    ASSERT_EQ(tagged.size(), 30u) << tag.output;
    ASSERT_NE(tagged[0].find(",\"receiver\":\"north\",\"hops\":[1,{\"via\":null}]"),
              std::string::npos)
        << tagged[0];

    std::string first_refused = tagged[0];
    first_refused.replace(first_refused.find("\"LID\""), 0, "\"LQI\":1,"); // LQI twice
    std::string stream = first_refused + "\n";
    for (size_t i = 0; i < tagged.size(); i++)
        stream += (i % 2 ? " \t" : "") + tagged[i] + "\r\n";
    stream += "{\"TIM\":\"2026-12-23T04:26:40+00:00\"}\n" +         // fields missing
              tagged[1].substr(0, tagged[1].size() - 1) + "\n" +    // cut short
              "  {\"note\":\"" + std::string(5000, 'x') + "\"}\n" + // longer than a line
              "[1,2]\nnot a record\n";                              // other lines
    write_file(dir + "/tagged.json", stream);

    RUN_T run = run_senders({"-json", dir + "/tagged.json"});
    EXPECT_EQ(exit_status(run), 0);
    EXPECT_EQ(run.errors, "quellbeam-senders: JSON records refused: a line that begins as a JSON "
                          "object but is no record is counted in refused_records\n");
    std::vector<std::string> lines = lines_of(run.output);
    ASSERT_EQ(lines.size(), 4u) << run.output;
    EXPECT_EQ(json_fields(lines[0])["packets"], "10");
    EXPECT_EQ(lines.back(), "{\"lines\":36,\"packets\":30,\"duplicates\":0,\"checksum_errors\":0,"
                            "\"length_errors\":0,\"senders\":3,\"refused_records\":4}");
    for (RUN_T *r : {&tag, &run})
        stop(*r);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// An input of which no line is the monitor's or a record, as the CSV of
// quellbeam-decode, gets one warning, from files and standard input alike;
// an empty input gets none, nor does one known line among others.
TEST(Senders, AnInputWithoutAKnownLineGetsOneWarning) {
    static const std::string WARNING = "quellbeam-senders: no line of the input was the monitor's "
                                       "output or a record of quellbeam-decode\n";
    const std::string csv = "TIM,LID,CMD\n2026-12-23T04:26:40+00:00,01,02\n";
    const std::string stamped = "[" + stamp_of(T0) + "] [ERROR] read(): Input/output error\n";
    static const struct {
        const char *name;
        bool file;
        std::string text;
        bool warned;
    } CASES[] = {
        {"records as CSV", true, csv, true},
        {"noise on standard input", false, "hello\n\x01\x02\n\n", true},
        {"an empty file", true, "", false},
        {"an empty standard input", false, "", false},
        {"a stamped line", true, csv + stamped, false},
        {"an echo after noise", false, "hello\n" + echo_of(T0, {0x81000001, 1, 100, 3000}), false},
    };
    std::string dir = scratch_dir();
    for (const auto &c : CASES) {
        write_file(dir + "/input.txt", c.text);
        RUN_T run = c.file ? run_senders({"-csv", dir + "/input.txt"})
                           : run_with_input(QUELLBEAM_SENDERS_BINARY, {"-csv"}, c.text, UTC);
        EXPECT_EQ(exit_status(run), 0) << c.name;
        EXPECT_EQ(run.errors, c.warned ? WARNING : "") << c.name;
        stop(run);
    }
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

TEST(Senders, TheSendersKeptAreCappedWithOneMessage) {
    std::string capture;
    for (uint32_t i = 0; i < 1100; i++)
        capture += echo_of(T0 + i, {0x90000000 + i, 1, 100, 3000});
    std::string dir = scratch_dir();
    write_file(dir + "/many.txt", capture);
    RUN_T run = run_senders({"-json", dir + "/many.txt"});
    EXPECT_EQ(exit_status(run), 0);
    EXPECT_EQ(run.errors, "quellbeam-senders: 1024 senders kept: the packets of others are "
                          "counted, their senders not kept\n");
    std::vector<std::string> lines = lines_of(run.output);
    ASSERT_EQ(lines.size(), 1025u);
    EXPECT_EQ(json_fields(lines[1023])["RID"], "900003FF");
    EXPECT_EQ(lines.back(), "{\"lines\":1100,\"packets\":1100,\"duplicates\":0,"
                            "\"checksum_errors\":0,\"length_errors\":0,\"senders\":1024,"
                            "\"refused_records\":0}");
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

TEST(Senders, AFileThatCannotBeReadCostsOnlyThatFile) {
    std::string dir = scratch_dir();
    write_file(dir + "/one.txt", echo_of(T0, {0x81000001, 1, 100, 3000}));
    RUN_T run = run_senders({"-csv", dir + "/missing.txt", dir, dir + "/one.txt"});
    EXPECT_EQ(exit_status(run), 2);
    EXPECT_EQ(run.errors, "quellbeam-senders: open(\"" + dir +
                              "/missing.txt\"): No such file or directory\n"
                              "quellbeam-senders: read(\"" +
                              dir + "\"): Is a directory\n");
    EXPECT_EQ(lines_of(run.output).size(), 2u) << run.output;
    EXPECT_NE(run.output.find("\n81000001,1,"), std::string::npos) << run.output;
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

TEST(Senders, AFaultyCommandLineGetsTheUsageTextAndStatus1) {
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{"-x"},
                                               {"-"},
                                               {"-JSON"},
                                               {"-silent"},
                                               {"-silent", "0"},
                                               {"-silent", "1m"},
                                               {"-low", "-5"},
                                               {"-low", "70000"},
                                               {"-weak", "90"},
                                               {"-weak", "-99"},
                                               {"-weak", "-8"},
                                               {"-weak", "-"},
                                               {"-shell"},
                                               {"-only", "123456789"},
                                               {"-only", "81020304,"},
                                               {"-only", "8102030G"},
                                               {"-mqtt", "http://localhost"},
                                               {"-mqtt", "mqtt://user:secret@localhost"},
                                               {"-mqtt-after", "0"},
                                               {"-discovery-prefix", ""},
                                               {"-discovery-prefix", "home/+"},
                                               {"-discovery-prefix", "home/#"},
                                               {"-discovery-prefix", std::string(256, 'h')},
                                               {"-node"},
                                               {"capture.txt", "-dump"}}) {
        RUN_T run = run_senders(args);
        EXPECT_EQ(exit_status(run), 1) << args[0];
        EXPECT_EQ(run.output.rfind("QuellBeam Senders, Version 1.0\n", 0), 0u) << run.output;
        EXPECT_NE(run.output.find("Usage: quellbeam-senders [options] [capture-file ...]\n"),
                  std::string::npos);
        EXPECT_EQ(run.errors, "");
        stop(run);
    }
}

TEST(Senders, TheLiveViewIsRefusedWithoutATerminal) {
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY, {"-live"}, "", UTC, true);
    ASSERT_TRUE(wait_exit(run)); // before its input ends
    EXPECT_EQ(exit_status(run), 1);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "quellbeam-senders: -live needs a terminal as standard output\n");
    stop(run);
}
