// What every form of quellbeam-senders, the real binary, says of a sender
// beside its state: the causes that the state does not say, since when, in
// the table, the JSON form and the report alike, from a capture that the
// test makes; a capture that ends long before the clock says how long in
// the table and the report; the report's strips in the state of each part.
#include <gtest/gtest.h>

#include <time.h>

#include <fstream>
#include <regex>

#include "report_capture.h"
#include "report_page.h"

static void write_file(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

static std::string capture_text(const std::map<uint32_t, std::vector<HEARD_T>> &senders) {
    std::vector<HEARD_T> all;
    for (const auto &[rid, heard] : senders)
        all.insert(all.end(), heard.begin(), heard.end());
    std::stable_sort(all.begin(), all.end(),
                     [](const HEARD_T &a, const HEARD_T &b) { return a.time < b.time; });
    std::string text;
    for (const HEARD_T &h : all)
        text += echo_of(h.time, h.packet);
    return text;
}

// The senders of the test, each heard once a minute up to end: one whose
// link decays to the weakest and which then falls silent, one whose battery
// runs low before it falls silent, one that turns low at a known packet and
// is heard on, and one ok.
static const uint32_t DECAYED = 0x81000011, DIED_LOW = 0x81000012, LOW = 0x81000013,
                      WELL = 0x81000014;
static const int64_t QUIET = 1800; // of the silent ones before the end

static std::map<uint32_t, std::vector<HEARD_T>> causes_capture(int64_t end, int64_t *turned) {
    std::map<uint32_t, std::vector<HEARD_T>> senders;
    for (int i = 0; i < 80; i++) {
        int64_t t = end - 60 * (79 - i);
        uint16_t tms = (uint16_t)i;
        if (t <= end - QUIET) {
            senders[DECAYED].push_back({t, {DECAYED, tms, (uint8_t)(i < 20 ? 120 : 0), 3000}});
            senders[DIED_LOW].push_back(
                {t, {DIED_LOW, tms, 120, (uint16_t)(i < 20 ? 3000 : 2000)}});
        }
        senders[LOW].push_back({t, {LOW, tms, 120, (uint16_t)(i < 50 ? 3000 : 2100)}});
        senders[WELL].push_back({t, {WELL, tms, 120, 3000}});
    }
    *turned = senders[LOW][50].time;
    return senders;
}

// The packet at which the mean dBm of the latest 16 first falls below -90.
static int64_t weak_from(const std::vector<HEARD_T> &heard) {
    for (size_t i = 0; i < heard.size(); i++) {
        double sum = 0;
        size_t from = i + 1 >= 16 ? i + 1 - 16 : 0;
        for (size_t j = from; j <= i; j++)
            sum += dbm_of(heard[j].packet.lqi);
        if (sum / (double)(i + 1 - from) < -90) return heard[i].time;
    }
    return 0;
}

namespace {
struct CAUSE_T {
    uint32_t rid;
    std::string verdict;                       // in the table and the report
    std::map<std::string, std::string> fields; // of the JSON form
    int64_t since;                             // of its state
};
} // namespace

static std::string rid_text(uint32_t rid) {
    char text[16];
    snprintf(text, sizeof text, "%08X", rid);
    return text;
}

// The row of a RID in the text table, its cells apart by two spaces or more.
static std::vector<std::string> table_row(const std::string &table, uint32_t rid) {
    for (const std::string &line : lines_of(table)) {
        if (line.rfind(rid_text(rid) + " ", 0) != 0) continue;
        std::vector<std::string> cells;
        std::regex apart(" {2,}");
        for (std::sregex_token_iterator it(line.begin(), line.end(), apart, -1), none; it != none;
             ++it)
            cells.push_back(*it);
        return cells;
    }
    return {};
}

TEST(SendersForms, EachFormSaysTheCausesBesideTheStateAndSinceWhen) {
    int64_t end = time(NULL) - 60, turned;
    auto senders = causes_capture(end, &turned);
    int64_t last_decayed = senders[DECAYED].back().time, last_low = senders[DIED_LOW].back().time;
    const std::vector<CAUSE_T> CASES = {
        {DECAYED,
         "silent, weak link",
         {{"state", "silent"},
          {"low", "false"},
          {"weak", "true"},
          {"dbm_recent", "-98.0"},
          {"weak_since", iso_of(weak_from(senders[DECAYED]))}},
         last_decayed},
        {DIED_LOW,
         "silent, low",
         {{"state", "silent"},
          {"low", "true"},
          {"weak", "false"},
          {"dbm_recent", "-56.0"},
          {"low_since", iso_of(senders[DIED_LOW][20].time)}},
         last_low},
        {LOW,
         "low",
         {{"state", "low"},
          {"low", "true"},
          {"low_since", iso_of(turned)},
          {"since", iso_of(turned)}},
         turned},
        {WELL, "ok", {{"state", "ok"}, {"low", "false"}, {"weak", "false"}}, senders[WELL][0].time},
    };
    std::string dir = scratch_dir();
    write_file(dir + "/capture.txt", capture_text(senders));
    RUN_T table = run_report({dir + "/capture.txt"});
    RUN_T json = run_report({"-json", dir + "/capture.txt"});
    RUN_T html = run_report({"-html", dir + "/report.html", dir + "/capture.txt"});
    for (RUN_T *run : {&table, &json, &html})
        EXPECT_EQ(exit_status(*run), 0) << run->errors;
    REPORT_PAGE_T page = read_report(read_file(dir + "/report.html"));
    std::vector<std::string> records = lines_of(json.output);
    ASSERT_EQ(records.size(), 5u) << json.output;
    for (size_t i = 0; i < CASES.size(); i++) {
        const CAUSE_T &c = CASES[i];
        SCOPED_TRACE(rid_text(c.rid));
        // The table: the state in words, then since when.
        std::vector<std::string> row = table_row(table.output, c.rid);
        ASSERT_GE(row.size(), 3u) << table.output;
        EXPECT_EQ(row[1], c.verdict) << table.output;
        EXPECT_EQ(row[2], short_of(c.since)) << table.output;
        // JSON: the state as it is, and the flags and values beside it.
        std::map<std::string, std::string> fields = json_fields(records[i]);
        for (const auto &[name, value] : c.fields)
            EXPECT_EQ(fields[name], value) << name;
        EXPECT_EQ(fields["since"], iso_of(c.since));
        // The report: the table's state, and the section's badge.
        size_t r = 0;
        while (r < page.rows.size() && page.rows[r][0] != rid_text(c.rid))
            r++;
        ASSERT_LT(r, page.rows.size());
        EXPECT_EQ(page.rows[r][1], c.verdict);
        EXPECT_EQ(page.row_states[r], c.fields.at("state"));
        EXPECT_NE(page.senders[r].text.find(c.fields.at("state") + " since " + short_of(c.since)),
                  std::string::npos)
            << page.senders[r].text;
    }
    std::string report = read_file(dir + "/report.html");
    EXPECT_NE(report.find("<span class=\"state silent\">silent, weak link</span>"),
              std::string::npos);
    EXPECT_NE(report.find("<span class=\"state silent\">silent, low</span>"), std::string::npos);
    for (RUN_T *run : {&table, &json, &html})
        stop(*run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// The line that says how old a capture is, in the table's output or the
// report, or "" for none.
static std::string age_line(const std::string &text, const std::string &before) {
    std::smatch found;
    std::regex line("the capture ends [^<\n]* before " + before);
    return std::regex_search(text, found, line) ? found.str() : "";
}

TEST(SendersForms, ACaptureThatEndsLongBeforeTheClockSaysHowLong) {
    int64_t now = time(NULL), turned;
    static const struct {
        const char *name;
        int64_t behind;  // of the capture's end
        const char *age; // "" for none
    } CASES[] = {
        {"two days old", 2 * 86400 + 3 * 3600 + 1800, "2 d 3 h"},
        {"fresh", 60, ""},
    };
    std::string dir = scratch_dir();
    for (const auto &c : CASES) {
        SCOPED_TRACE(c.name);
        write_file(dir + "/capture.txt", capture_text(causes_capture(now - c.behind, &turned)));
        RUN_T table = run_report({dir + "/capture.txt"});
        RUN_T html = run_report({"-html", dir + "/report.html", dir + "/capture.txt"});
        std::string report = read_file(dir + "/report.html");
        std::string want = *c.age ? std::string("the capture ends ") + c.age + " before " : "";
        EXPECT_EQ(age_line(table.output, "now"), want.empty() ? "" : want + "now") << table.output;
        EXPECT_EQ(age_line(report, "this report was made"),
                  want.empty() ? "" : want + "this report was made");
        // The table's line comes last, after the totals.
        if (*c.age) {
            EXPECT_EQ(lines_of(table.output).back(), want + "now");
        }
        // When the report was made, at its top.
        std::smatch made;
        ASSERT_TRUE(std::regex_search(report, made,
                                      std::regex("<p class=\"made\">made ([0-9: -]{19})</p>")));
        EXPECT_LT(report.find("<p class=\"made\">"), report.find("<table"));
        EXPECT_EQ(made[1].str().substr(0, 10), stamp_of(now).substr(0, 10));
        stop(table);
        stop(html);
    }
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// A sender silent for the middle of three days, heard in the first and the
// last, and one heard throughout: each part of a strip in the state that its
// sender was in then.
TEST(SendersForms, TheStripsShowEachPartInTheStateItWasIn) {
    const int64_t T0 = REPORT_T0, DAY = 86400;
    std::map<uint32_t, std::vector<HEARD_T>> senders;
    for (int i = 0; i < 3 * 24 * 12; i++) {
        int64_t t = T0 + 300 * i;
        if (t < T0 + DAY || t >= T0 + 2 * DAY)
            senders[0x81000021].push_back({t, {0x81000021, (uint16_t)i, 120, 3000}});
        senders[0x81000022].push_back({t, {0x81000022, (uint16_t)i, 120, 3000}});
    }
    std::string dir = scratch_dir();
    write_file(dir + "/capture.txt", capture_text(senders));
    RUN_T run = run_report({"-html", dir + "/report.html", dir + "/capture.txt"});
    ASSERT_EQ(exit_status(run), 0) << run.errors;
    std::string html = read_file(dir + "/report.html");
    // The state of the part of a strip that holds a time.
    auto state_at = [&](const std::string &rid, int64_t time) -> std::string {
        size_t row = html.find("data-label=\"" + rid + "\"");
        size_t from = html.find("<g class=\"states\">", row), to = html.find("</g>", from);
        if (row == std::string::npos || from == std::string::npos) return "none";
        std::string parts = html.substr(from, to - from);
        std::regex part("<rect class=\"state ([a-z]+)\"[^>]* data-from=\"([0-9]+)\" "
                        "data-to=\"([0-9]+)\"/>");
        for (std::sregex_iterator it(parts.begin(), parts.end(), part), none; it != none; ++it)
            if (std::stoll((*it)[2]) <= time && time < std::stoll((*it)[3])) return (*it)[1];
        return "none";
    };
    for (int day = 0; day < 3; day++) {
        int64_t noon = T0 + day * DAY + DAY / 2;
        EXPECT_EQ(state_at("81000021", noon), day == 1 ? "silent" : "ok") << "day " << day;
        EXPECT_EQ(state_at("81000022", noon), "ok") << "day " << day;
    }
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
