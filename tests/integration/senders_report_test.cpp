// quellbeam-senders -html, the real binary, on a capture that the test
// makes: the page read back point by point against the capture's own
// values (every column of every line, every bar), the gaps where a sender
// was silent, the senders table against the JSON form, the time axes in the
// capture's local time for spans from seconds to years, the capture's noise
// kept off the page, an empty capture, and the report's file.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "report_capture.h"
#include "report_page.h"

static const double NEAR = 1e-3; // of a unit of the viewBox: the transform has 9 digits

static void write_file(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

static std::string rid_of(uint32_t rid) {
    char text[16];
    snprintf(text, sizeof text, "%08X", rid);
    return text;
}

// The report of the test's capture, and its JSON form.
struct MADE_T {
    REPORT_CAPTURE_T capture;
    std::string html, json;
    REPORT_PAGE_T page;
};

static MADE_T make_report() {
    MADE_T made;
    made.capture = report_capture();
    std::string dir = scratch_dir();
    write_file(dir + "/capture.txt", made.capture.text);
    RUN_T run = run_report({"-html", dir + "/report.html", dir + "/capture.txt"});
    EXPECT_EQ(exit_status(run), 0) << run.errors;
    EXPECT_EQ(run.output, "");
    // The noise holds a JSON object that is no record.
    EXPECT_EQ(run.errors, "quellbeam-senders: JSON records refused: a line that begins as a JSON "
                          "object but is no record is counted in refused_records\n");
    RUN_T json = run_report({"-json", dir + "/capture.txt"});
    made.html = read_file(dir + "/report.html");
    made.json = json.output;
    made.page = read_report(made.html);
    stop(run);
    stop(json);
    (void)!system(("rm -rf '" + dir + "'").c_str());
    return made;
}

// One report for the tests that only read it.
static const MADE_T &made() {
    static const MADE_T report = make_report();
    return report;
}

static const PAGE_SECTION_T *section_of(const REPORT_PAGE_T &page, uint32_t rid) {
    for (const PAGE_SECTION_T &section : page.senders)
        if (section.rid == rid_of(rid)) return &section;
    return nullptr;
}

static const PAGE_SERIES_T *series_named(const PAGE_CHART_T &chart, const std::string &name) {
    for (const PAGE_SERIES_T &series : chart.series)
        if (series.name == name) return &series;
    return nullptr;
}

TEST(SendersReport, EveryPointLiesInsideItsPlotArea) {
    const REPORT_PAGE_T &page = made().page;
    ASSERT_EQ(page.senders.size(), 3u);
    std::vector<const PAGE_CHART_T *> charts;
    for (const auto &[kind, chart] : page.capture)
        charts.push_back(&chart);
    for (const PAGE_SECTION_T &section : page.senders)
        for (const auto &[kind, chart] : section.charts)
            charts.push_back(&chart);
    for (const PAGE_CHART_T *chart : charts) {
        ASSERT_FALSE(chart->series.empty()) << chart->kind;
        for (const PAGE_SERIES_T &series : chart->series) {
            const PAGE_PLOT_T &plot = series.plot;
            ASSERT_GT(plot.width, 0) << chart->kind << " " << series.name;
            ASSERT_FALSE(series.lines.empty()) << chart->kind << " " << series.name;
            ASSERT_GE(series.lines[0].size(), 2u) << chart->kind << " " << series.name;
            for (const auto &line : series.lines)
                for (const PAGE_POINT_T &p : line) {
                    double x = series.tx + series.sx * p.x, y = series.ty + series.sy * p.y;
                    ASSERT_GE(x, plot.x - NEAR) << chart->kind << " " << series.name << " " << p.x;
                    ASSERT_LE(x, plot.x + plot.width + NEAR) << chart->kind << " " << series.name;
                    ASSERT_GE(y, plot.y - NEAR) << chart->kind << " " << series.name << " " << p.y;
                    ASSERT_LE(y, plot.y + plot.height + NEAR) << chart->kind << " " << series.name;
                }
        }
    }
}

// What fell into a column, computed from the capture.
struct COLUMN_T {
    bool any = false;
    int64_t first_at, last_at;
    int first, least, most, last;
    double sum = 0;
    int count = 0;
};

static std::vector<COLUMN_T> columns_of(const PAGE_CHART_T &chart, long long count,
                                        const std::vector<HEARD_T> &heard,
                                        int (*value)(const TEST_PACKET_T &)) {
    std::vector<COLUMN_T> columns(count);
    for (const HEARD_T &h : heard) {
        COLUMN_T &c = columns[(h.time - chart.start) * count / chart.span];
        int v = value(h.packet);
        if (!c.any) c = {true, h.time, h.time, v, v, v, v};
        c.least = std::min(c.least, v), c.most = std::max(c.most, v);
        c.sum += v, c.count++;
        c.last_at = h.time, c.last = v;
    }
    return columns;
}

// Three intervals of the sender's own, a minute at least.
static int64_t silence_of(const std::vector<HEARD_T> &heard) {
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < heard.size(); i++)
        gaps.push_back(heard[i].time - heard[i - 1].time);
    std::sort(gaps.begin(), gaps.end());
    size_t n = gaps.size();
    double median = n % 2 ? gaps[n / 2] : (gaps[n / 2 - 1] + gaps[n / 2]) / 2.0;
    return std::max<int64_t>(60, (int64_t)ceil(3 * median));
}

// Each column's first, least, greatest and last value, in that order of the
// points at its x, and a new line exactly where the sender was silent.
static void expect_line(const PAGE_CHART_T &chart, const std::string &name,
                        const std::vector<HEARD_T> &heard, int (*value)(const TEST_PACKET_T &)) {
    const PAGE_SERIES_T *series = series_named(chart, name);
    ASSERT_NE(series, nullptr) << chart.kind << " has no " << name;
    ASSERT_EQ(series->columns, 640);
    std::vector<COLUMN_T> expected = columns_of(chart, series->columns, heard, value);
    std::map<long long, std::vector<double>> shown;
    std::vector<long long> starts;
    for (const auto &line : series->lines) {
        starts.push_back((long long)line.front().x);
        for (const PAGE_POINT_T &p : line) {
            ASSERT_EQ(p.x, floor(p.x)) << name;
            shown[(long long)p.x].push_back(p.y);
        }
    }
    std::vector<long long> breaks;
    const COLUMN_T *before = nullptr;
    int64_t silence = silence_of(heard);
    for (long long x = 0; x < series->columns; x++) {
        const COLUMN_T &c = expected[x];
        ASSERT_EQ(shown.count(x), (size_t)c.any) << name << " column " << x;
        if (!c.any) continue;
        const std::vector<double> &ys = shown[x];
        EXPECT_EQ(ys.front(), c.first) << name << " column " << x;
        EXPECT_EQ(*std::min_element(ys.begin(), ys.end()), c.least) << name << " column " << x;
        EXPECT_EQ(*std::max_element(ys.begin(), ys.end()), c.most) << name << " column " << x;
        EXPECT_EQ(ys.back(), c.last) << name << " column " << x;
        if (!before || c.first_at - before->last_at > silence) breaks.push_back(x);
        before = &c;
    }
    EXPECT_EQ(starts, breaks) << name;
}

// The link: a band from each column's least to its greatest value, and over
// it a line of the column's mean, both broken where the sender was silent.
static void expect_link(const PAGE_CHART_T &chart, const std::vector<HEARD_T> &heard) {
    const PAGE_SERIES_T *band = series_named(chart, "band"), *mean = series_named(chart, "dbm");
    ASSERT_NE(band, nullptr);
    ASSERT_NE(mean, nullptr);
    std::vector<COLUMN_T> expected =
        columns_of(chart, 640, heard, [](const TEST_PACKET_T &p) { return dbm_of(p.lqi); });
    std::vector<long long> breaks;
    const COLUMN_T *before = nullptr;
    for (long long x = 0; x < 640; x++) {
        const COLUMN_T &c = expected[x];
        if (!c.any) continue;
        if (!before || c.first_at - before->last_at > silence_of(heard)) breaks.push_back(x);
        before = &c;
    }
    for (const PAGE_SERIES_T *series : {band, mean}) {
        std::map<long long, std::vector<double>> shown;
        std::vector<long long> starts;
        for (const auto &line : series->lines) {
            starts.push_back((long long)line.front().x);
            for (const PAGE_POINT_T &p : line)
                shown[(long long)p.x].push_back(p.y);
        }
        EXPECT_EQ(starts, breaks) << series->name;
        for (long long x = 0; x < 640; x++) {
            const COLUMN_T &c = expected[x];
            ASSERT_EQ(shown.count(x), (size_t)c.any) << series->name << " column " << x;
            if (!c.any) continue;
            const std::vector<double> &ys = shown[x];
            double least = *std::min_element(ys.begin(), ys.end());
            double most = *std::max_element(ys.begin(), ys.end());
            if (series == band) {
                EXPECT_EQ(least, c.least) << "column " << x;
                EXPECT_EQ(most, c.most) << "column " << x;
            } else {
                EXPECT_NEAR(least, c.sum / c.count, 0.051) << "column " << x;
                EXPECT_EQ(least, most) << "column " << x;
            }
        }
    }
}

// Every sender's link on one scale: from the least to the greatest dBm of
// the whole capture, rounded out to ticks of 1, 2 or 5 times a power of ten,
// six at most; the senders' own links far apart.
TEST(SendersReport, EveryLinkIsOnTheScaleOfTheWholeCapture) {
    const MADE_T &report = made();
    int least = 1000, most = -1000;
    for (const auto &[rid, heard] : report.capture.senders)
        for (const HEARD_T &h : heard)
            least = std::min(least, dbm_of(h.packet.lqi)),
            most = std::max(most, dbm_of(h.packet.lqi));
    ASSERT_EQ(report.page.senders.size(), 3u);
    for (const PAGE_SECTION_T &section : report.page.senders) {
        const PAGE_PLOT_T &plot = section.charts.at("dbm").plots.at(0);
        EXPECT_LE(plot.low, least) << section.rid;
        EXPECT_GE(plot.high, most) << section.rid;
        long long step = 1;
        for (long long s : {2, 5, 10, 20, 50})
            if ((most - least + step - 1) / step > 5) step = s;
        EXPECT_GT(plot.low, least - step) << section.rid;
        EXPECT_LT(plot.high, most + step) << section.rid;
        EXPECT_EQ(plot.low, report.page.senders[0].charts.at("dbm").plots.at(0).low);
        EXPECT_EQ(plot.high, report.page.senders[0].charts.at("dbm").plots.at(0).high);
    }
}

static int pwr(const TEST_PACKET_T &p) {
    return p.pwr;
}
static int ad1(const TEST_PACKET_T &p) {
    return p.ad1 * 16;
}

TEST(SendersReport, EveryColumnOfALineHoldsTheCapturesValues) {
    const MADE_T &report = made();
    for (const auto &[rid, heard] : report.capture.senders) {
        const PAGE_SECTION_T *section = section_of(report.page, rid);
        ASSERT_NE(section, nullptr) << rid_of(rid);
        expect_line(section->charts.at("pwr"), "pwr", heard, pwr);
        expect_link(section->charts.at("dbm"), heard);
    }
    const auto &first = report.capture.senders.at(0x81000001);
    const PAGE_CHART_T &readings = section_of(report.page, 0x81000001)->charts.at("ad");
    EXPECT_EQ(readings.series.size(), 1u); // AD2 to AD4 do not change
    expect_line(readings, "ad1", first, ad1);
    // The battery's one dip shows.
    const PAGE_SERIES_T *battery =
        series_named(section_of(report.page, 0x81000001)->charts.at("pwr"), "pwr");
    bool dip = false;
    for (const auto &line : battery->lines)
        for (const PAGE_POINT_T &p : line)
            dip = dip || p.y == 2600;
    EXPECT_TRUE(dip);
}

static std::vector<long long> counts_of(const PAGE_CHART_T &chart, long long bar,
                                        const std::vector<int64_t> &times) {
    std::vector<long long> counts(chart.span / bar, 0);
    for (int64_t t : times)
        counts.at((t - chart.start) / bar)++;
    return counts;
}

static std::vector<int64_t> times_of(const std::vector<HEARD_T> &heard) {
    std::vector<int64_t> times;
    for (const HEARD_T &h : heard)
        times.push_back(h.time);
    return times;
}

TEST(SendersReport, EveryBarCountsThePacketsAndReportsOfItsHour) {
    const MADE_T &report = made();
    const PAGE_CHART_T &strips = report.page.capture.at("senders");
    const PAGE_CHART_T &errors = report.page.capture.at("errors");
    ASSERT_EQ(strips.series.size(), 3u);
    // Those in trouble first; their bars of one colour, each part of the
    // strip behind them of the state that the sender was in then.
    static const char *const ROWS[][2] = {
        {"81000003", "packets"}, {"81000002", "packets"}, {"81000001", "packets"}};
    for (size_t row = 0; row < 3; row++) {
        EXPECT_EQ(strips.series[row].plot.label, ROWS[row][0]);
        EXPECT_EQ(strips.series[row].name, ROWS[row][1]);
    }
    for (const auto &[rid, heard] : report.capture.senders) {
        size_t row = 0;
        while (row + 1 < 3 && strips.series[row].plot.label != rid_of(rid))
            row++;
        const PAGE_SERIES_T &strip = strips.series[row];
        EXPECT_EQ(strip.plot.label, rid_of(rid));
        ASSERT_EQ(strip.bar, 3600) << "two days in bars of an hour";
        EXPECT_EQ(bars_of(strip, strips.span / strip.bar),
                  counts_of(strips, strip.bar, times_of(heard)));
        const PAGE_CHART_T &own = section_of(report.page, rid)->charts.at("packets");
        EXPECT_EQ(bars_of(own.series.at(0), own.span / 3600),
                  counts_of(own, 3600, times_of(heard)));
        EXPECT_NE(own.caption.find("per hour"), std::string::npos) << own.caption;
    }
    std::vector<long long> reports = counts_of(errors, 3600, report.capture.reports);
    EXPECT_EQ(bars_of(errors.series.at(0), errors.span / 3600), reports);
    // The bad night: no packets, and a report every ten minutes.
    long long night = (NIGHT_BEGIN + 3600 - errors.start) / 3600;
    EXPECT_EQ(reports.at(night), 6);
    for (const PAGE_SERIES_T &strip : strips.series)
        EXPECT_EQ(bars_of(strip, strips.span / 3600).at(night), 0);
}

TEST(SendersReport, TheTableHasTheValuesOfTheJsonFormAndTheLastBatteryIsPlotted) {
    const MADE_T &report = made();
    std::istringstream lines(report.json);
    std::vector<std::map<std::string, std::string>> records;
    for (std::string line; std::getline(lines, line);)
        records.push_back(json_fields(line));
    ASSERT_EQ(records.size(), 4u); // and the totals
    const REPORT_PAGE_T &page = report.page;
    // Every value but the flags and their times, which the state says in
    // words and each sender's section tells, the first packet, which the
    // section tells too, and the owner's name and place, of which a capture
    // without a senders file has none.
    static const std::vector<std::string> LEFT_OUT = {"first",      "low",  "weak", "low_since",
                                                      "weak_since", "name", "place"};
    ASSERT_EQ(page.head.size(), records[0].size() - LEFT_OUT.size());
    ASSERT_EQ(page.rows.size(), 3u);
    // RID, state, since, age and battery first, then the JSON form's order.
    std::vector<std::string> head = {"RID", "state", "since", "age_s", "pwr_last"};
    for (const std::string &name : page.head)
        if (std::find(head.begin(), head.end(), name) == head.end()) head.push_back(name);
    EXPECT_EQ(page.head, head);
    for (const std::string &name : LEFT_OUT)
        EXPECT_EQ(std::count(page.head.begin(), page.head.end(), name), 0) << name;
    // The senders in trouble first: silent, low, ok, the JSON form in RID order.
    static const char *const STATES[] = {"silent", "low", "ok"};
    std::reverse(records.begin(), records.begin() + 3);
    for (size_t r = 0; r < 3; r++) {
        ASSERT_EQ(page.rows[r].size(), page.head.size());
        for (size_t c = 0; c < page.head.size(); c++) {
            std::string value = records[r].at(page.head[c]);
            if (page.head[c] == "state") value = verdict_of(records[r]);
            EXPECT_EQ(page.rows[r][c], value == "null" ? "-" : value) << page.head[c];
        }
        EXPECT_EQ(page.row_states[r], STATES[r]);
        EXPECT_EQ(page.senders[r].state, STATES[r]);
        EXPECT_EQ(page.senders[r].rid, records[r].at("RID"));
        // The battery's line ends on the table's last value.
        const PAGE_SERIES_T *battery = series_named(page.senders[r].charts.at("pwr"), "pwr");
        ASSERT_NE(battery, nullptr);
        EXPECT_EQ(battery->lines.back().back().y, atof(records[r].at("pwr_last").c_str()));
        // The -low line across the battery's plot area.
        const PAGE_SERIES_T *low = series_named(page.senders[r].charts.at("pwr"), "low");
        ASSERT_NE(low, nullptr);
        ASSERT_EQ(low->lines.size(), 1u);
        EXPECT_EQ(low->lines[0].front().y, 2200);
        EXPECT_EQ(low->lines[0].back().y, 2200);
        EXPECT_DOUBLE_EQ(low->tx + low->sx * low->lines[0].back().x, low->plot.x + low->plot.width);
    }
    for (const char *total : {"lines", "packets", "checksum_errors", "length_errors"})
        EXPECT_NE(report.html.find("<td class=\"n\">" + records[3].at(total) + "</td>"),
                  std::string::npos)
            << total;
    for (size_t r = 0; r < 2; r++) // 81000003 and 81000002
        EXPECT_NE(page.senders[r].text.find("The AD readings did not change: AD1 256 mV, AD2 512 "
                                            "mV, AD3 768 mV, AD4 1024 mV."),
                  std::string::npos)
            << page.senders[r].text;
}

TEST(SendersReport, NothingOfTheCapturesTextReachesThePage) {
    const std::string &html = made().html;
    for (const std::string &noise : report_noise()) {
        EXPECT_EQ(html.find(noise), std::string::npos) << noise;
        EXPECT_EQ(unescaped(html).find(noise), std::string::npos) << noise;
    }
    // One script, the page's own; nothing loaded from elsewhere.
    size_t scripts = 0;
    for (size_t at = 0; (at = html.find("<script", at)) != std::string::npos; at++)
        scripts++;
    EXPECT_EQ(scripts, 1u);
    for (const char *loads : {"src=", "url(", "@import", "<link", "<img", "<iframe", "<object",
                              "<embed", "http:", "https:", "//"})
        EXPECT_EQ(html.find(loads), std::string::npos) << loads;
    // Every link is to a sender's section on the page.
    for (size_t at = 0; (at = html.find(" href=\"", at)) != std::string::npos; at++) {
        std::string target = html.substr(at + 7, html.find('"', at + 7) - at - 7);
        ASSERT_EQ(target.rfind("#s-", 0), 0u) << target;
        EXPECT_NE(html.find("id=\"" + target.substr(1) + "\""), std::string::npos) << target;
    }
}

// The capture files by their names alone: a mailed report keeps the
// directories of its maker to itself.
TEST(SendersReport, TheCaptureFilesAreNamedWithoutTheirDirectories) {
    const std::string &html = made().html;
    EXPECT_NE(html.find(" Files: capture.txt.</p>"), std::string::npos) << html.substr(0, 4000);
    EXPECT_EQ(html.find("/capture.txt"), std::string::npos);
}

// A capture of one sender heard every step seconds over span up to
// REPORT_T0, stamped in a zone offset seconds ahead of UTC (one without
// summer time in the span). It ends in the past: a time after tomorrow is
// no capture's.
static std::string spread(int64_t span, int64_t offset) {
    std::string text;
    int64_t step = std::max<int64_t>(1, span / 200);
    for (int64_t t = 0; t <= span; t += step) {
        TEST_PACKET_T p{0x81000001, (uint16_t)(t / step), 100, 3000};
        text += echo_of(REPORT_T0 - span + t + offset, p); // echo_of stamps in UTC
    }
    return text;
}

// The local time of a tick from its place on the axis, to the nearest
// multiple of round seconds.
static int64_t tick_time(const PAGE_CHART_T &chart, const PAGE_TICK_T &tick, int64_t round) {
    double at = chart.start + (tick.x - 72) * chart.span / 640.0 + chart.offset;
    return (int64_t)floor(at / round + 0.5) * round;
}

static std::string utc_text(int64_t time, const char *format) {
    time_t t = (time_t)time;
    struct tm tm;
    gmtime_r(&t, &tm);
    char text[32];
    strftime(text, sizeof text, format, &tm);
    return text;
}

TEST(SendersReport, TimeAxesInTheCapturesLocalTimeWithTicksThatSuitTheSpan) {
    static const struct {
        int64_t span;
        const char *zone, *utc_offset;
        int64_t offset, step;        // the ticks' step in seconds, 0 for months, -1 for years
        const char *label, *context; // as strftime makes them, "" for none
        int64_t round;               // seconds to round a tick's place to
    } CASES[] = {
        {100, "UTC", "UTC+00:00", 0, 30, "%H:%M:%S", "%b %e", 1},
        {5 * 3600, "Asia/Kathmandu", "UTC+05:45", 20700, 3600, "%H:%M", "%b %e", 60},
        {3 * 86400, "America/St_Johns", "UTC-03:30", -12600, 86400, "%b %e", "%Y", 3600},
        {40 * 86400, "Europe/Berlin", "UTC+01:00", 3600, 7 * 86400, "%b %e", "%Y", 3600},
        {400 * 86400, "UTC", "UTC+00:00", 0, 0, "%b", "%Y", 86400},
        {6 * 365 * 86400, "UTC", "UTC+00:00", 0, -1, "%Y", "", 86400},
    };
    std::string dir = scratch_dir();
    for (const auto &c : CASES) {
        write_file(dir + "/capture.txt", spread(c.span, c.offset));
        RUN_T run = run_with_input(QUELLBEAM_SENDERS_BINARY,
                                   {"-html", dir + "/report.html", dir + "/capture.txt"}, "",
                                   {std::string("TZ=") + c.zone}, 30000);
        ASSERT_EQ(exit_status(run), 0) << run.errors;
        std::string html = read_file(dir + "/report.html");
        EXPECT_NE(html.find(std::string("the capture's local time (") + c.utc_offset + ")"),
                  std::string::npos)
            << c.zone;
        REPORT_PAGE_T page = read_report(html);
        ASSERT_EQ(page.senders.size(), 1u);
        const PAGE_CHART_T &chart = page.senders[0].charts.at("pwr");
        EXPECT_EQ(chart.offset, c.offset) << c.zone;
        ASSERT_GE(chart.ticks.size(), 2u) << c.span;
        ASSERT_LE(chart.ticks.size(), 6u) << c.span;
        std::string context_before;
        for (size_t i = 0; i < chart.ticks.size(); i++) {
            const PAGE_TICK_T &tick = chart.ticks[i];
            int64_t local = tick_time(chart, tick, c.round);
            // On a round moment of local time, labelled with it.
            std::string label = utc_text(local, c.label);
            label.erase(std::unique(label.begin(), label.end(),
                                    [](char a, char b) { return a == ' ' && b == ' '; }),
                        label.end());
            EXPECT_EQ(tick.label, label) << c.span << " tick " << i;
            if (c.step > 0) {
                int64_t base = c.step == 7 * 86400 ? -3 * 86400 : 0; // Mondays
                EXPECT_EQ(((local - base) % c.step + c.step) % c.step, 0) << c.span << " " << i;
            } else {
                EXPECT_EQ(utc_text(local, "%d %H:%M:%S"), "01 00:00:00") << c.span;
                if (c.step < 0) {
                    EXPECT_EQ(utc_text(local, "%m"), "01");
                }
            }
            // The date or year where it changes.
            std::string context = *c.context ? utc_text(local, c.context) : "";
            context.erase(std::unique(context.begin(), context.end(),
                                      [](char a, char b) { return a == ' ' && b == ' '; }),
                          context.end());
            EXPECT_EQ(tick.context, context == context_before ? "" : context)
                << c.span << " tick " << i;
            context_before = context;
        }
        stop(run);
    }
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

TEST(SendersReport, ACaptureWithoutPacketsGivesAReportThatSaysSo) {
    std::string dir = scratch_dir();
    write_file(dir + "/empty.txt", "");
    write_file(dir + "/noise.txt", "[2026-12-23 04:26:40] [ERROR] invalid check-sum = 5A\n"
                                   "<script>alert(1)</script>\n\x01\x02\xff\n");
    for (const char *file : {"empty.txt", "noise.txt"}) {
        RUN_T run = run_report({"-html", dir + "/report.html", dir + "/" + file});
        EXPECT_EQ(exit_status(run), 0) << run.errors;
        std::string html = read_file(dir + "/report.html");
        EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
        EXPECT_NE(html.find("The capture holds no packets: there is nothing to plot."),
                  std::string::npos)
            << file;
        EXPECT_EQ(html.find("<svg"), std::string::npos);
        EXPECT_EQ(html.find("alert"), std::string::npos);
        EXPECT_NE(html.find("</html>"), std::string::npos);
        stop(run);
    }
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// -html needs files and makes its file, or says why not, and replaces only
// a report or an empty file.
TEST(SendersReport, TheReportsFileAndTheCommandLine) {
    std::string dir = scratch_dir();
    std::string capture = echo_of(REPORT_T0, {0x81000001, 1, 100, 3000});
    write_file(dir + "/capture.txt", capture);
    write_file(dir + "/empty.html", "");
    static const struct {
        std::vector<std::string> args; // after -html
        int status;
        std::string errors; // with DIR for the folder
        const char *made;   // the report made, or NULL
    } CASES[] = {
        {{"DIR/r.html"},
         1,
         "quellbeam-senders: -html needs capture files, which it reads twice\n",
         NULL},
        {{"DIR/capture.txt", "DIR/r.html"},
         1,
         "quellbeam-senders: -html \"DIR/capture.txt\": not a report, left as it is\n",
         NULL},
        {{"DIR/no/r.html", "DIR/capture.txt"},
         1,
         "quellbeam-senders: open(\"DIR/no/r.html\"): No such file or directory\n",
         NULL},
        {{"/dev/full", "DIR/capture.txt"},
         1,
         "quellbeam-senders: -html \"/dev/full\": not a regular file, left as it is\n",
         NULL},
        {{"DIR/r.html", "DIR/missing.txt", "DIR/capture.txt"},
         2,
         "quellbeam-senders: open(\"DIR/missing.txt\"): No such file or directory\n",
         "DIR/r.html"},
        {{"DIR/r.html", "DIR/capture.txt"}, 0, "", "DIR/r.html"}, // replaces the report before
        {{"DIR/empty.html", "DIR/capture.txt"}, 0, "", "DIR/empty.html"},
    };
    auto in_dir = [&](std::string text) {
        for (size_t at; (at = text.find("DIR")) != std::string::npos;)
            text.replace(at, 3, dir);
        return text;
    };
    for (const auto &c : CASES) {
        std::vector<std::string> args{"-html"};
        for (const std::string &arg : c.args)
            args.push_back(in_dir(arg));
        write_file(dir + "/r.html", "<!DOCTYPE html><!-- a report of quellbeam-senders -->\nold");
        RUN_T run = run_report(args);
        EXPECT_EQ(exit_status(run), c.status) << args[1];
        EXPECT_EQ(run.errors, in_dir(c.errors));
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(read_file(dir + "/capture.txt"), capture);
        if (c.made) {
            std::string html = read_file(in_dir(c.made));
            EXPECT_EQ(html.find("\nold"), std::string::npos);
            REPORT_PAGE_T page = read_report(html);
            ASSERT_EQ(page.senders.size(), 1u) << args[1];
            EXPECT_EQ(page.senders[0].rid, "81000001");
        }
        stop(run);
    }
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
