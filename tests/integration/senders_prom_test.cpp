// quellbeam-senders -prom: the file is replaced whole, never half written,
// and written again while the input streams; a real node-exporter serves it
// to a real Prometheus, which has each sender's values as -json shows them,
// and so does a real Prometheus that scrapes -http's /metrics itself.
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "prometheus.h"
#include "senders_lines.h"

static const TEST_PACKET_T SENDERS[] = {
    {0x81000A01, 1, 200, 3074},
    {0x81000A02, 1, 120, 2150},
    {0x81000A03, 1, 30, 2999},
};

// The servers and the program of a test, ended and their scratch removed
// on every way out.
class SendersProm : public ::testing::Test {
  protected:
    std::string dir = scratch_dir();
    std::string textfile_dir = dir + "/textfile";
    std::string prom = textfile_dir + "/quellbeam.prom";
    RUN_T senders;
    SERVER_T exporter, prometheus;

    int http_port = free_port();

    // Options of the program beside those of every test.
    virtual std::vector<std::string> extra_args() {
        return {};
    }

    void SetUp() override {
        std::filesystem::create_directory(textfile_dir);
        std::vector<std::string> args{"-json", "-prom", prom, "-http",
                                      "127.0.0.1:" + std::to_string(http_port)};
        for (const std::string &arg : extra_args())
            args.push_back(arg);
        senders = start_program(QUELLBEAM_SENDERS_BINARY, args, dir, UTC, true);
    }
    void TearDown() override {
        stop(senders);
        stop(exporter.run);
        stop(prometheus.run);
        std::filesystem::remove_all(dir);
    }
    void hear(const TEST_PACKET_T &packet, int64_t time) {
        std::string line = echo_of(time, packet);
        ASSERT_EQ(write(senders.in, line.data(), line.size()), (ssize_t)line.size());
    }
};

// A whole text ends with the totals' last sample.
static bool whole_text(const std::string &text) {
    return text.size() > 1 && text.back() == '\n' &&
           text.rfind("\nquellbeam_senders{node=\"") != std::string::npos &&
           text.find('\n', text.rfind("\nquellbeam_senders{") + 1) == text.size() - 1;
}

TEST_F(SendersProm, TheFileIsReplacedWholeAndWrittenAgainWhileTheInputStreams) {
    int64_t now = time(nullptr);
    hear(SENDERS[0], now - 1);
    const std::string FIRST = "quellbeam_sender_packets_total{rid=\"81000A01\",node=\"";
    std::set<std::string> texts;
    bool all_whole = true;
    // Read as fast as it can be: every text read is whole.
    auto look = [&](const std::string &sample) {
        std::string text = read_file(prom);
        if (text.empty()) return false; // not written yet
        all_whole = all_whole && whole_text(text);
        texts.insert(text);
        return text.find(sample) != std::string::npos;
    };
    ASSERT_TRUE(wait_until([&] { return look(FIRST); }, 30000)) << read_file(prom);
    TEST_PACKET_T again = SENDERS[0];
    again.tms = 2;
    hear(again, now);
    // Written again with the input still open: the next write has it.
    ASSERT_TRUE(wait_until([&] { return look("} 2\n# HELP quellbeam_sender_last_seen"); }, 30000))
        << read_file(prom);
    EXPECT_TRUE(all_whole);
    EXPECT_GE(texts.size(), 2u);
    close_input(senders);
    ASSERT_TRUE(wait_exit(senders));
    EXPECT_EQ(exit_status(senders), 0) << senders.errors;
    // Only the file: no new one left beside it.
    EXPECT_EQ(names_in(textfile_dir), std::set<std::string>{"quellbeam.prom"});
}

// Seconds since 1970 of the "last" of a -json object, in UTC.
static int64_t seconds_of(const std::string &iso) {
    struct tm utc = {};
    if (!strptime(iso.substr(0, 19).c_str(), "%Y-%m-%dT%H:%M:%S", &utc)) return -1;
    return timegm(&utc);
}

// The -json objects at the end of the input, and each sender's volts and
// last time in Prometheus equal to them.
static void expect_as_json(RUN_T &senders, std::map<std::string, std::string> &volts,
                           std::map<std::string, std::string> &seen) {
    close_input(senders);
    ASSERT_TRUE(wait_exit(senders));
    std::vector<std::string> objects;
    for (const std::string &line : lines_of(senders.output))
        if (line.rfind("{\"RID\"", 0) == 0) objects.push_back(line);
    ASSERT_EQ(objects.size(), std::size(SENDERS)) << senders.output;
    for (const std::string &object : objects) {
        std::map<std::string, std::string> json = json_fields(object);
        const std::string &rid = json["RID"];
        ASSERT_TRUE(volts.count(rid)) << rid;
        EXPECT_DOUBLE_EQ(std::stod(volts[rid]), std::stod(json["pwr_last"]) / 1000) << rid;
        EXPECT_EQ(std::stoll(seen[rid]), seconds_of(json["last"])) << rid;
    }
}

// Waits for every sender's volts and last time in prometheus.
static bool scraped(const SERVER_T &prometheus, std::map<std::string, std::string> &volts,
                    std::map<std::string, std::string> &seen) {
    return wait_until(
        [&] {
            volts = query_by(prometheus, "quellbeam_sender_supply_volts", "rid");
            seen = query_by(prometheus, "quellbeam_sender_last_seen_timestamp_seconds", "rid");
            return volts.size() == std::size(SENDERS) && seen.size() == std::size(SENDERS);
        },
        40000);
}

TEST_F(SendersProm, PrometheusHasEachSenderAsJsonShowsIt) {
    int64_t now = time(nullptr);
    for (size_t i = 0; i < std::size(SENDERS); i++)
        hear(SENDERS[i], now - 3 + (int64_t)i);
    exporter = start_node_exporter(dir, textfile_dir);
    ASSERT_NE(exporter.port, 0) << exporter.run.errors;
    prometheus = start_prometheus(dir, {"127.0.0.1:" + std::to_string(exporter.port)});
    ASSERT_NE(prometheus.port, 0) << prometheus.run.errors;
    std::map<std::string, std::string> volts, seen;
    ASSERT_TRUE(scraped(prometheus, volts, seen)) << read_file(prom);
    expect_as_json(senders, volts, seen);
}

TEST_F(SendersProm, PrometheusScrapesTheHttpMetrics) {
    int64_t now = time(nullptr);
    for (size_t i = 0; i < std::size(SENDERS); i++)
        hear(SENDERS[i], now - 3 + (int64_t)i);
    ASSERT_TRUE(wait_until([&] { return accepts(http_port); })) << senders.errors;
    prometheus = start_prometheus(dir, {"127.0.0.1:" + std::to_string(http_port)});
    ASSERT_NE(prometheus.port, 0) << prometheus.run.errors;
    std::map<std::string, std::string> volts, seen;
    ASSERT_TRUE(scraped(prometheus, volts, seen)) << senders.errors;
    // What Prometheus took: the scrape was a success, of the program itself.
    std::map<std::string, std::string> up = query_by(prometheus, "up", "instance");
    EXPECT_EQ(up["127.0.0.1:" + std::to_string(http_port)], "1");
    expect_as_json(senders, volts, seen);
}

// The owner's senders file names and places the first sender and retires
// the third.
class SendersPromNamed : public SendersProm {
  protected:
    std::vector<std::string> extra_args() override {
        std::string file = dir + "/senders.toml";
        std::ofstream(file) << "[81000A01]\nname = \"Cellar freezer\"\nplace = \"Cellar\"\n\n"
                               "[81000A03]\nretired = true\n";
        return {"-senders-file", file};
    }
};

// What promtool check metrics says of text after its status; "0\n" when
// it finds nothing wrong.
static std::string promtool_says(const std::string &text) {
    RUN_T check = run_with_input("/usr/bin/promtool", {"check", "metrics"}, text);
    return std::to_string(exit_status(check)) + "\n" + check.output + check.errors;
}

// In the -prom file and the /metrics that a real Prometheus scrapes, the
// named sender's series carry its name and place, the others' none, a
// retired sender has none, and promtool finds nothing wrong with either.
TEST_F(SendersPromNamed, NamesAndPlacesLabelTheSeriesAndARetiredSenderHasNone) {
    int64_t now = time(nullptr);
    for (size_t i = 0; i < std::size(SENDERS); i++)
        hear(SENDERS[i], now - 3 + (int64_t)i);
    ASSERT_TRUE(wait_until(
        [&] { return read_file(prom).find("rid=\"81000A02\"") != std::string::npos; }, 30000))
        << read_file(prom);
    std::string text = read_file(prom);
    EXPECT_EQ(promtool_says(text), "0\n") << text;
    EXPECT_NE(text.find("\",name=\"Cellar freezer\",place=\"Cellar\"} 1\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("81000A03"), std::string::npos) << text;
    ASSERT_TRUE(wait_until([&] { return accepts(http_port); })) << senders.errors;
    RUN_T served = run_with_input(
        "/usr/bin/curl", {"-sf", "http://127.0.0.1:" + std::to_string(http_port) + "/metrics"}, "");
    EXPECT_NE(served.output.find("place=\"Cellar\""), std::string::npos) << served.output;
    EXPECT_EQ(promtool_says(served.output), "0\n") << served.output;
    prometheus = start_prometheus(dir, {"127.0.0.1:" + std::to_string(http_port)});
    ASSERT_NE(prometheus.port, 0) << prometheus.run.errors;
    std::map<std::string, std::string> up;
    EXPECT_TRUE(wait_until(
        [&] {
            up = query_by(prometheus, "quellbeam_sender_up", "rid");
            return up.size() == 2;
        },
        40000));
    EXPECT_EQ(up, (std::map<std::string, std::string>{{"81000A01", "1"}, {"81000A02", "1"}}));
    std::map<std::string, std::string> by_name =
        query_by(prometheus,
                 "quellbeam_sender_supply_volts{name=\"Cellar freezer\",place=\"Cellar\"}", "rid");
    EXPECT_EQ(by_name, (std::map<std::string, std::string>{{"81000A01", "3.074"}}));
    EXPECT_EQ(query_by(prometheus, "quellbeam_sender_up{name=\"\"}", "rid").size(), 1u);
    close_input(senders);
    ASSERT_TRUE(wait_exit(senders));
    EXPECT_EQ(exit_status(senders), 0) << senders.errors;
}
