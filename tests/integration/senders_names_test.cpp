// The owner's names and places, and retired senders, in every form of the
// real quellbeam-senders, from a capture and a senders file (-senders-file)
// that the test writes: the table, -wide, CSV, JSON and the report show
// each sender's name and place, a name with a comma and quotes and one of
// letters beyond ASCII among them; a retired sender says "retired" in
// words, comes last in the report in grey under a heading of its own, and
// says no event with -shell while a sender beside it does.
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "report_capture.h"
#include "report_page.h"

static void write_file(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

static const uint32_t FREEZER = 0x8100A3C1, SHED = 0x81000021, COLD = 0x81000023, GONE = 0x8102F07E,
                      PLAIN = 0x81000022;

static const char SENDERS_FILE[] = "[8100A3C1]\nname = \"Cellar freezer\"\nplace = \"Cellar\"\n\n"
                                   "[81000021]\nname = \"Shed, \\\"north\\\" door\"\n\n"
                                   "[81000023]\nname = \"K\xc3\xbchlraum\"\nplace = \"K\xc3\xbc"
                                   "che\"\n\n"
                                   "[8102F07E]\nretired = true\n";

namespace {
struct NAMED_T {
    uint32_t rid;
    std::string name, place;          // "" for none
    std::string verdict;              // the state in words
    std::string csv_tail, json, html; // the ends of its CSV row, in JSON, its heading
};
} // namespace

static const std::vector<NAMED_T> CASES = {
    {FREEZER, "Cellar freezer", "Cellar", "ok", ",Cellar freezer,Cellar",
     "\"name\":\"Cellar freezer\",\"place\":\"Cellar\"",
     "8100A3C1 <span class=\"name\">Cellar freezer</span>, <span "
     "class=\"place\">Cellar</span>"},
    {SHED, "Shed, \"north\" door", "", "ok", ",\"Shed, \"\"north\"\" door\",",
     "\"name\":\"Shed, \\\"north\\\" door\",\"place\":null",
     "81000021 <span class=\"name\">Shed, &quot;north&quot; door</span>"},
    {COLD, "K\xc3\xbchlraum",
     "K\xc3\xbc"
     "che",
     "ok",
     ",K\xc3\xbchlraum,K\xc3\xbc"
     "che",
     "\"name\":\"K\xc3\xbchlraum\",\"place\":\"K\xc3\xbc"
     "che\"",
     "81000023 <span class=\"name\">K\xc3\xbchlraum</span>, <span class=\"place\">K\xc3\xbc"
     "che</span>"},
    {GONE, "", "", "retired", ",,", "\"name\":null,\"place\":null", "8102F07E <span"},
    {PLAIN, "", "", "ok", ",,", "\"name\":null,\"place\":null", "81000022 <span"},
};

static std::string rid_text(uint32_t rid) {
    char text[16];
    snprintf(text, sizeof text, "%08X", rid);
    return text;
}

// Every sender once a minute for 80 minutes up to end, but the retired one,
// which falls silent half an hour before.
static std::string capture_text(int64_t end) {
    std::string text;
    for (int i = 0; i < 80; i++) {
        int64_t t = end - 60 * (79 - i);
        for (const NAMED_T &c : CASES)
            if (c.rid != GONE || t <= end - 1800)
                text += echo_of(t, TEST_PACKET_T{c.rid, (uint16_t)i, 120, 3000});
    }
    return text;
}

// The line of a RID, a row of a table or CSV, or a JSON object; and of the
// table's cells apart by two spaces or more.
static std::string line_of(const std::string &text, uint32_t rid) {
    for (const std::string &line : lines_of(text))
        if (line.rfind(rid_text(rid), 0) == 0 || line.rfind("{\"RID\":\"" + rid_text(rid), 0) == 0)
            return line;
    return "";
}

static std::vector<std::string> cells_of(const std::string &line) {
    std::vector<std::string> cells;
    std::regex apart(" {2,}");
    for (std::sregex_token_iterator it(line.begin(), line.end(), apart, -1), none; it != none; ++it)
        cells.push_back(*it);
    return cells;
}

// Where the text of a line's cell begins, in characters, not bytes.
static size_t column_at(const std::string &line, const std::string &cell) {
    size_t at = line.find("  " + cell) + 2, characters = 0;
    for (size_t i = 0; i < at; i++)
        characters += ((unsigned char)line[i] & 0xc0) != 0x80;
    return characters;
}

namespace {
struct NAMES_RUN_T {
    std::string dir, table, wide, csv, json, html;
    NAMES_RUN_T() {
        dir = scratch_dir();
        write_file(dir + "/senders.toml", SENDERS_FILE);
        write_file(dir + "/capture.txt", capture_text(time(NULL) - 60));
        std::vector<std::string> file = {"-senders-file", dir + "/senders.toml"};
        auto run = [&](std::vector<std::string> args) {
            args.insert(args.begin(), file.begin(), file.end());
            args.push_back(dir + "/capture.txt");
            RUN_T done = run_report(args);
            EXPECT_EQ(exit_status(done), 0) << done.errors;
            return done.output;
        };
        table = run({});
        wide = run({"-wide"});
        csv = run({"-csv"});
        json = run({"-json"});
        (void)run({"-html", dir + "/report.html"});
        html = read_file(dir + "/report.html");
    }
    ~NAMES_RUN_T() {
        (void)!system(("rm -rf '" + dir + "'").c_str());
    }
};
} // namespace

TEST(SendersNames, EveryFormShowsTheOwnersNamesAndPlaces) {
    NAMES_RUN_T runs;
    std::vector<std::string> heads = cells_of(lines_of(runs.table).at(0));
    ASSERT_GE(heads.size(), 3u) << runs.table;
    EXPECT_EQ(heads[1], "name");
    std::vector<std::string> wide_heads = cells_of(lines_of(runs.wide).at(0));
    ASSERT_GE(wide_heads.size(), 2u);
    EXPECT_EQ(wide_heads[wide_heads.size() - 2], "name");
    EXPECT_EQ(wide_heads.back(), "place");
    std::string csv_head = lines_of(runs.csv).at(0);
    EXPECT_EQ(csv_head.substr(csv_head.size() - 11), ",name,place");
    size_t state_column = 0;
    for (const NAMED_T &c : CASES) {
        SCOPED_TRACE(rid_text(c.rid));
        std::string line = line_of(runs.table, c.rid);
        std::vector<std::string> cells = cells_of(line);
        ASSERT_GE(cells.size(), 3u) << runs.table;
        EXPECT_EQ(cells[1], c.name.empty() ? "-" : c.name) << runs.table;
        EXPECT_EQ(cells[2], c.verdict) << runs.table;
        // Aligned by characters: a name of letters beyond ASCII too.
        if (!state_column) state_column = column_at(line, cells[2]);
        EXPECT_EQ(column_at(line, cells[2]), state_column) << runs.table;
        std::vector<std::string> wide = cells_of(line_of(runs.wide, c.rid));
        ASSERT_GE(wide.size(), 2u);
        EXPECT_EQ(wide[wide.size() - 2], c.name.empty() ? "-" : c.name);
        EXPECT_EQ(wide.back(), c.place.empty() ? "-" : c.place);
        std::string row = line_of(runs.csv, c.rid);
        EXPECT_EQ(row.substr(row.size() - std::min(row.size(), c.csv_tail.size())), c.csv_tail);
        EXPECT_NE(line_of(runs.json, c.rid).find(c.json + "}"), std::string::npos)
            << line_of(runs.json, c.rid);
        EXPECT_NE(runs.html.find("id=\"s-" + rid_text(c.rid) + "\"><h2>" + c.html),
                  std::string::npos);
    }
}

// A retired sender of the lowest RID: last in the table all the same,
// below those in service.
TEST(SendersNames, TheTableListsARetiredSenderLast) {
    std::string dir = scratch_dir();
    write_file(dir + "/senders.toml", "[81000001]\nretired = true\n");
    write_file(dir + "/capture.txt",
               echo_of(1798000000, TEST_PACKET_T{0x81000001, 1, 120, 3000}) +
                   echo_of(1798000001, TEST_PACKET_T{0x81000002, 1, 120, 3000}));
    RUN_T run = run_report({"-senders-file", dir + "/senders.toml", dir + "/capture.txt"});
    EXPECT_EQ(exit_status(run), 0) << run.errors;
    std::vector<std::string> lines = lines_of(run.output);
    ASSERT_GE(lines.size(), 3u) << run.output;
    EXPECT_EQ(lines[1].substr(0, 8), "81000002") << run.output;
    EXPECT_EQ(lines[2].substr(0, 8), "81000001") << run.output;
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// Last in the report's table and sections, in the class that greys it, under
// a heading of their own; its state in words in both.
TEST(SendersNames, TheReportListsARetiredSenderLastAndApart) {
    NAMES_RUN_T runs;
    REPORT_PAGE_T page = read_report(runs.html);
    ASSERT_EQ(page.rows.size(), CASES.size());
    ASSERT_EQ(page.senders.size(), CASES.size());
    EXPECT_EQ(page.rows.back().at(0), rid_text(GONE));
    EXPECT_EQ(page.row_states.back(), "retired");
    EXPECT_EQ(page.senders.back().rid, rid_text(GONE));
    EXPECT_EQ(page.senders.back().state, "retired");
    for (size_t i = 0; i + 1 < page.rows.size(); i++)
        EXPECT_EQ(page.row_states[i], "ok") << page.rows[i].at(0);
    size_t apart = runs.html.find("<h2 class=\"apart\">Retired senders</h2>");
    ASSERT_NE(apart, std::string::npos);
    EXPECT_LT(apart, runs.html.find("id=\"s-" + rid_text(GONE) + "\""));
    EXPECT_GT(apart, runs.html.find("id=\"s-" + rid_text(PLAIN) + "\""));
    EXPECT_NE(runs.html.find("<span class=\"state retired\">retired</span>"), std::string::npos);
}

static void put(RUN_T &run, const std::string &text) {
    ASSERT_EQ(write(run.in, text.data(), text.size()), (ssize_t)text.size());
}

// Both stop at once: the one beside it says silent, the retired one nothing.
TEST(SendersNames, ARetiredSenderSaysNoEventWithShell) {
    std::string dir = scratch_dir();
    write_file(dir + "/senders.toml", SENDERS_FILE);
    RUN_T run = start_program(QUELLBEAM_SENDERS_BINARY,
                              {"-senders-file", dir + "/senders.toml", "-silent", "2", "-shell",
                               "echo \"${RID} ${EVENT}\" >> events"},
                              dir, {}, true);
    int64_t now = time(NULL);
    for (uint16_t tms = 1; tms <= 2; tms++)
        put(run, echo_of(now, TEST_PACKET_T{GONE, tms, 120, 2000}) +
                     echo_of(now, TEST_PACKET_T{PLAIN, tms, 120, 2000}));
    EXPECT_TRUE(wait_until([&] {
        return read_file(dir + "/events").find(rid_text(PLAIN) + " silent") != std::string::npos;
    })) << read_file(dir + "/events");
    close_input(run);
    EXPECT_TRUE(wait_exit(run));
    std::string events = read_file(dir + "/events");
    EXPECT_NE(events.find(rid_text(PLAIN) + " low"), std::string::npos) << events;
    EXPECT_EQ(events.find(rid_text(GONE)), std::string::npos) << events;
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
