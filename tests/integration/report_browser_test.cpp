// The report of quellbeam-senders -html in a real browser, headless
// Chromium. A page of the test's own holds the report in a frame and tells
// its layout as the browser made it at 1280 and 390 pixels wide: no wider
// than the screen, text large enough, charts side by side or one under the
// other. Screenshots at both widths then show every chart where it was laid
// out, in its own colours, and the same without the page's script. The
// page asks nothing of the network, where a page that asks for an image
// shows that such a request would be seen; printed, its pages show the
// charts. The page's script tells the time and values under the pointer.
// And the command that makes the README's picture makes one. A capture of
// a sender in each state shows its senders table whole, at 1280 and 390
// pixels and on paper, and its strips readable on a phone, each state in a
// colour of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "browser.h"
#include "png.h"
#include "report_capture.h"
#include "report_page.h"

static void write_file(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The report of a capture in a folder of its own.
struct REPORT_T {
    std::string dir, path, html;
    ~REPORT_T() {
        if (!dir.empty()) (void)!system(("rm -rf '" + dir + "'").c_str());
    }
};

static REPORT_T report_of(const std::string &capture) {
    REPORT_T report;
    report.dir = scratch_dir();
    report.path = report.dir + "/report.html";
    write_file(report.dir + "/capture.txt", capture);
    RUN_T run = run_report({"-html", report.path, report.dir + "/capture.txt"});
    EXPECT_EQ(exit_status(run), 0) << run.errors;
    report.html = read_file(report.path);
    stop(run);
    return report;
}

static const REPORT_T &report() {
    static const REPORT_T made = report_of(report_capture().text);
    return made;
}

// A page of the test's own that holds the report in a frame width pixels
// wide and writes what the browser made of its layout: the width and height
// of the report's page, its script's tip, and each chart with its section,
// the edges of its figure and of its drawing, and the height of its
// smallest text.
static const char LAYOUT_PAGE[] = R"(<!DOCTYPE html><html><body style="margin:0">
<iframe id="report" src="report.html" style="width:WIDTHpx;height:4000px;border:0"></iframe>
<pre id="layout"></pre>
<script>
document.getElementById('report').addEventListener('load', function () {
  var page = this.contentDocument, lines = [];
  lines.push('page ' + page.documentElement.scrollWidth + ' ' + this.contentWindow.innerWidth +
             ' ' + page.documentElement.scrollHeight);
  lines.push('tips ' + page.querySelectorAll('div.tip').length);
  page.querySelectorAll('figure').forEach(function (figure) {
    var svg = figure.querySelector('svg'), least = 1e9;
    var box = figure.getBoundingClientRect(), drawn = svg.getBoundingClientRect();
    svg.querySelectorAll('text').forEach(function (text) {
      least = Math.min(least, text.getBoundingClientRect().height);
    });
    lines.push(['figure', figure.closest('section').id, svg.dataset.chart, box.left, box.right,
                box.top, box.bottom, drawn.left, drawn.right, drawn.top, drawn.bottom,
                least].join(' '));
  });
  document.getElementById('layout').textContent = lines.join('\n');
});
</script></body></html>
)";

struct BOX_T {
    double left, right, top, bottom;
};

struct FIGURE_T {
    std::string section, kind;
    BOX_T box, drawn;
    double least_text;
};

struct LAYOUT_T {
    int page_width = 0, window = 0, page_height = 0, tips = 0;
    std::vector<FIGURE_T> figures;
};

static LAYOUT_T layout_at(int width) {
    std::string page = LAYOUT_PAGE;
    page.replace(page.find("WIDTH"), 5, std::to_string(width));
    write_file(report().dir + "/layout.html", page);
    BROWSED_T browsed = browse(report().dir + "/layout.html", width + 20, 4100,
                               {"--allow-file-access-from-files", "--dump-dom"});
    EXPECT_EQ(page_requests(browsed.network), 0u);
    std::string dom = browsed.run.output;
    std::string layout = dom.substr(std::min(dom.size(), dom.find("<pre id=\"layout\">") + 17));
    std::istringstream lines(unescaped(layout.substr(0, layout.find("</pre>"))));
    LAYOUT_T made;
    for (std::string word; lines >> word;) {
        if (word == "page") lines >> made.page_width >> made.window >> made.page_height;
        if (word == "tips") lines >> made.tips;
        if (word != "figure") continue;
        FIGURE_T f;
        lines >> f.section >> f.kind >> f.box.left >> f.box.right >> f.box.top >> f.box.bottom >>
            f.drawn.left >> f.drawn.right >> f.drawn.top >> f.drawn.bottom >> f.least_text;
        made.figures.push_back(f);
    }
    EXPECT_EQ(made.window, width) << dom.substr(0, 2000);
    return made;
}

static size_t charts_in_file() {
    size_t charts = 0;
    for (size_t at = 0; (at = report().html.find("<svg ", at)) != std::string::npos; at++)
        charts++;
    return charts;
}

TEST(ReportInABrowser, TheLayoutFitsTheScreenAndItsTextIsReadable) {
    for (int width : {1280, 390}) {
        LAYOUT_T layout = layout_at(width);
        EXPECT_LE(layout.page_width, width) << "the page is wider than the screen";
        EXPECT_EQ(layout.tips, 1) << "the page's script ran";
        ASSERT_EQ(layout.figures.size(), charts_in_file());
        std::map<std::string, std::map<std::string, FIGURE_T>> by_section;
        for (const FIGURE_T &f : layout.figures) {
            EXPECT_GE(f.box.left, 0) << f.section << " " << f.kind;
            EXPECT_LE(f.box.right, width) << f.section << " " << f.kind;
            EXPECT_GE(f.least_text, 10) << f.section << " " << f.kind << " at " << width;
            by_section[f.section][f.kind] = f;
        }
        ASSERT_EQ(by_section.size(), 4u); // the capture and three senders
        for (const auto &[section, kinds] : by_section) {
            if (section == "capture") continue;
            const FIGURE_T &battery = kinds.at("pwr"), &link = kinds.at("dbm");
            if (width == 1280) { // side by side
                EXPECT_EQ(battery.box.top, link.box.top) << section;
                EXPECT_LT(battery.box.right, link.box.left) << section;
            } else { // one under the other, each the width of the screen
                EXPECT_GE(link.box.top, battery.box.bottom) << section;
                EXPECT_GT(battery.box.right - battery.box.left, width * 0.9) << section;
            }
        }
    }
}

// The colours of the page's style that each kind of chart is drawn in.
static const std::map<std::string, std::vector<uint32_t>> INKS = {
    {"pwr", {0x1f5fa8, 0xd2691e}}, // and the -low line
    {"dbm", {0x23803c}},           {"packets", {0x5a7fa8}}, {"ad", {0x7b3fa0}},
    {"senders", {0x5a7fa8}},       {"errors", {0xc0392b}},
};

// The pixels of a colour within a box, or near it where a thin line's edge
// is smoothed into the white.
static size_t inked(const PNG_T &image, const BOX_T &box, uint32_t ink) {
    size_t count = 0;
    for (int y = std::max(0, (int)box.top); y < std::min(image.height, (int)box.bottom); y++)
        for (int x = std::max(0, (int)box.left); x < std::min(image.width, (int)box.right); x++) {
            uint32_t pixel = image.pixels[(size_t)y * image.width + x];
            bool near = true;
            for (int shift : {16, 8, 0})
                near = near && abs((int)(pixel >> shift & 0xff) - (int)(ink >> shift & 0xff)) <= 24;
            count += near;
        }
    return count;
}

static PNG_T screenshot(const std::string &page, int width, int height) {
    std::string dir = scratch_dir();
    BROWSED_T browsed = browse(page, width, height, {"--screenshot=" + dir + "/shot.png"});
    EXPECT_EQ(page_requests(browsed.network), 0u);
    PNG_T image;
    std::string why;
    EXPECT_TRUE(read_png(dir + "/shot.png", &image, &why)) << why << browsed.run.errors;
    (void)!system(("rm -rf '" + dir + "'").c_str());
    return image;
}

// Each chart drawn where the browser laid it out, in its own colours.
TEST(ReportInABrowser, ScreenshotsAt1280And390PixelsShowEveryChart) {
    // The report without its script, as a browser shows it where scripts
    // are off (the screenshot itself needs them).
    std::string html = report().html, plain = report().dir + "/plain.html";
    size_t script = html.find("<script>");
    write_file(plain, html.substr(0, script) + html.substr(html.find("</script>") + 9));
    for (int width : {1280, 390}) {
        LAYOUT_T layout = layout_at(width);
        ASSERT_EQ(layout.figures.size(), charts_in_file());
        int height = std::min(layout.page_height, 16000);
        PNG_T image = screenshot(report().path, width, height);
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        std::set<uint32_t> colours(image.pixels.begin(), image.pixels.end());
        EXPECT_GT(colours.size(), 100u) << "a blank screenshot at " << width;
        for (const FIGURE_T &f : layout.figures)
            for (uint32_t ink : INKS.at(f.kind))
                EXPECT_GT(inked(image, f.drawn, ink), 20u)
                    << f.section << " " << f.kind << " " << std::hex << ink << std::dec << " at "
                    << width;
        // The page's script changes nothing that shows.
        EXPECT_TRUE(screenshot(plain, width, height).pixels == image.pixels) << width;
    }
}

// A page that asks for an image shows that the log would show the report's
// requests, of which there are none; the report's script has run.
TEST(ReportInABrowser, ThePageLoadsNothingFromTheNetwork) {
    std::string control = report().dir + "/control.html";
    write_file(control,
               "<!DOCTYPE html><p>control</p><img src=\"http://quellbeam.invalid/a.png\">");
    EXPECT_GT(page_requests(browse(control, 400, 300, {"--dump-dom"}).network), 0u);
    BROWSED_T browsed = browse(report().path, 1280, 2000, {"--dump-dom"});
    EXPECT_NE(browsed.run.output.find("<svg class=\"chart"), std::string::npos);
    EXPECT_NE(browsed.run.output.find("<div class=\"tip\""), std::string::npos);
    EXPECT_EQ(page_requests(browsed.network), 0u);
}

// Printed, every page shows something and the charts are on them.
TEST(ReportInABrowser, ItPrintsOnPagesThatShowTheCharts) {
    std::string dir = scratch_dir();
    BROWSED_T browsed =
        browse(report().path, 1280, 2000, {"--print-to-pdf=" + dir + "/report.pdf"});
    EXPECT_EQ(page_requests(browsed.network), 0u);
    RUN_T pages = run_with_input("/usr/bin/pdftoppm",
                                 {"-r", "96", "-png", dir + "/report.pdf", dir + "/page"}, "");
    ASSERT_EQ(exit_status(pages), 0) << pages.errors;
    std::set<uint32_t> inks;
    int count = 0;
    // pdftoppm numbers the pages with as many digits as the last needs.
    for (int n = 1; n < 100; n++) {
        char name[32];
        snprintf(name, sizeof name, "/page-%0*d.png", 1 + (n >= 10), n);
        PNG_T image;
        std::string why;
        if (!read_png(dir + name, &image, &why)) break;
        count++;
        BOX_T page = {0, (double)image.width, 0, (double)image.height};
        size_t white = inked(image, page, 0xffffff);
        EXPECT_LT(white, image.pixels.size() * 98 / 100) << "a blank page " << n;
        for (const auto &[kind, colours] : INKS)
            for (uint32_t ink : colours)
                if (inked(image, page, ink) > 10) inks.insert(ink);
    }
    EXPECT_GE(count, 2);
    for (const auto &[kind, colours] : INKS)
        for (uint32_t ink : colours)
            EXPECT_EQ(inks.count(ink), 1u) << kind << " " << std::hex << ink << std::dec;
    stop(pages);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// The README's picture is made by a command of the project, which must
// keep working: the simulator's capture as a report, 1280 pixels wide.
TEST(ReportInABrowser, TheReadmesPictureIsMadeByItsCommand) {
    std::string readme = read_file(QUELLBEAM_SOURCE "/README.md");
    EXPECT_NE(readme.find("](doc/report.png)"), std::string::npos);
    EXPECT_NE(readme.find("`make report-screenshot`"), std::string::npos);
    EXPECT_NE(read_file(QUELLBEAM_SOURCE "/Makefile")
                  .find("scripts/report-screenshot $(BUILD) doc/report.png"),
              std::string::npos);
    std::string dir = scratch_dir();
    RUN_T run = run_with_input(QUELLBEAM_SOURCE "/scripts/report-screenshot",
                               {QUELLBEAM_BUILD, dir + "/report.png"}, "", {}, 120000);
    EXPECT_EQ(exit_status(run), 0) << run.output << run.errors;
    PNG_T image;
    std::string why;
    ASSERT_TRUE(read_png(dir + "/report.png", &image, &why)) << why << run.output;
    EXPECT_EQ(image.width, 1280);
    std::set<uint32_t> colours(image.pixels.begin(), image.pixels.end());
    EXPECT_GT(colours.size(), 100u);
    BOX_T all = {0, (double)image.width, 0, (double)image.height};
    for (const auto &[kind, inks] : INKS)
        for (uint32_t ink : inks)
            EXPECT_GT(inked(image, all, ink), 20u) << kind << " " << std::hex << ink << std::dec;
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// The page's script under a pointer moved to a sender's charts, on a whole
// pixel (as a mouse is) well inside a column or bar: each line the part of
// the plot's width where the pointer is, and the tip.
static const char HOVER_PAGE[] = R"(<!DOCTYPE html><html><body style="margin:0">
<iframe id="report" src="report.html" style="width:1280px;height:4000px;border:0"></iframe>
<pre id="tips"></pre>
<script>
var POINTS = [POINTS_HERE];
document.getElementById('report').addEventListener('load', function () {
  var page = this.contentDocument, lines = [];
  POINTS.forEach(function (p) {
    var svg = page.querySelector('#s-81000001 svg.chart.' + p[0]);
    var box = svg.getBoundingClientRect(), scale = box.width / svg.viewBox.baseVal.width;
    var plot = svg.querySelector('rect.plot'), attribute = function (name) {
      return +plot.getAttribute(name);
    };
    var partAt = function (x) {
      return ((x - box.left) / scale - attribute('x')) / attribute('width');
    };
    var x = Math.round(box.left + (attribute('x') + attribute('width') * p[1]) * scale);
    for (var dx = 0; dx < 4; dx++) {
      var inside = partAt(x + dx) * p[2] % 1;
      if (inside > 0.2 && inside < 0.8) { x += dx; break; }
    }
    svg.dispatchEvent(new this.MouseEvent('mousemove', {bubbles: true, clientX: x,
      clientY: box.top + (attribute('y') + attribute('height') / 2) * scale}));
    lines.push(partAt(x) + ' ' + page.querySelector('div.tip').textContent);
  }, this.contentWindow);
  document.getElementById('tips').textContent = lines.join('\n');
});
</script></body></html>
)";

// The column with points nearest to cell, or the bar at cell, and the least
// and greatest value there.
static long long values_at(const PAGE_SERIES_T &series, long long cell, double *least,
                           double *most) {
    std::map<long long, std::pair<double, double>> values;
    for (const auto &line : series.lines)
        for (size_t i = 0; i < line.size(); i++) {
            bool bar = series.bar && i > 0 && line[i].y == line[i - 1].y && line[i - 1].x <= cell &&
                       cell < line[i].x;
            long long at = series.bar ? cell : (long long)line[i].x;
            if (series.bar && !bar) continue;
            auto found = values.find(at);
            if (found == values.end())
                values[at] = {line[i].y, line[i].y};
            else
                found->second = {std::min(found->second.first, line[i].y),
                                 std::max(found->second.second, line[i].y)};
        }
    long long best = -1;
    for (const auto &[at, range] : values)
        if (best < 0 || llabs(at - cell) < llabs(best - cell)) best = at;
    if (best >= 0) *least = values[best].first, *most = values[best].second;
    return best;
}

TEST(ReportInABrowser, ThePointerShowsTheTimeAndTheValuesPlottedThere) {
    REPORT_PAGE_T page = read_report(report().html);
    const PAGE_SECTION_T *first = nullptr;
    for (const PAGE_SECTION_T &section : page.senders)
        if (section.rid == "81000001") first = &section;
    ASSERT_NE(first, nullptr);
    static const struct {
        const char *kind;
        double part;
    } POINTS[] = {{"pwr", 0.1},     {"pwr", 0.37},
                  {"pwr", 0.75},    {"pwr", 0.46}, // in the night: the nearest column heard
                  {"packets", 0.2}, {"packets", 0.9}};
    std::string points;
    for (const auto &p : POINTS) {
        const PAGE_CHART_T &chart = first->charts.at(p.kind);
        const PAGE_SERIES_T &series = chart.series.back(); // after the -low line
        long long cells = series.columns ? series.columns : chart.span / series.bar;
        points += (points.empty() ? "" : ",") + std::string("['") + p.kind + "'," +
                  std::to_string(p.part) + "," + std::to_string(cells) + "]";
    }
    std::string hover = HOVER_PAGE;
    hover.replace(hover.find("POINTS_HERE"), 11, points);
    write_file(report().dir + "/hover.html", hover);
    BROWSED_T browsed = browse(report().dir + "/hover.html", 1300, 4100,
                               {"--allow-file-access-from-files", "--dump-dom"});
    std::string dom = browsed.run.output;
    std::string tips = dom.substr(std::min(dom.size(), dom.find("<pre id=\"tips\">") + 15));
    std::istringstream lines(unescaped(tips.substr(0, tips.find("</pre>"))));
    for (const auto &p : POINTS) {
        const PAGE_CHART_T &chart = first->charts.at(p.kind);
        const PAGE_SERIES_T &series = chart.series.back();
        long long cells = series.columns ? series.columns : chart.span / series.bar;
        double part;
        std::string tip;
        ASSERT_TRUE(lines >> part && std::getline(lines, tip)) << dom.substr(0, 1000);
        EXPECT_NEAR(part, p.part, 0.01) << p.kind;
        double least = 0, most = 0;
        long long cell = values_at(series, (long long)(part * cells), &least, &most);
        ASSERT_GE(cell, 0) << p.kind;
        double time = chart.start + (cell + (series.columns ? 0.5 : 0)) * chart.span / cells;
        time_t t = (time_t)time;
        struct tm tm;
        gmtime_r(&t, &tm);
        char when[32];
        strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
        std::string values = least == most ? std::to_string((long long)least)
                                           : std::to_string((long long)least) + " to " +
                                                 std::to_string((long long)most);
        EXPECT_EQ(tip, std::string(" ") + when + ", " + values + " " + chart.unit)
            << p.kind << " at " << part;
    }
}

// A sender in each state over two days in UTC: ok, silent for the second
// day, low, and weak; in the order of their RIDs, which is not the order of
// trouble.
static std::string states_capture() {
    std::string text;
    for (int i = 0; i < 48 * 6; i++) {
        int64_t t = REPORT_T0 + 600 * i;
        static const struct {
            uint32_t rid;
            uint8_t lqi;
            uint16_t pwr;
        } SENDERS[] = {{0x81000001, 150, 3000}, // ok
                       {0x81000002, 140, 3000}, // silent
                       {0x81000003, 130, 2100}, // low
                       {0x81000004, 20, 3000}}; // weak
        for (const auto &s : SENDERS)
            if (s.rid != 0x81000002 || i < 24 * 6)
                text += echo_of(t + (s.rid & 0xf), {s.rid, (uint16_t)i, s.lqi, s.pwr});
    }
    return text;
}

static const REPORT_T &states_report() {
    static const REPORT_T made = report_of(states_capture());
    return made;
}

// The states report in a frame width pixels wide, and what the browser made
// of it: the page's scrolling width and the window's; each cell of the
// senders table that reaches out of the window; the least size on the
// screen of the strips' text; and the colours of each state's strip, badge
// and row.
static const char TABLE_PAGE[] = R"(<!DOCTYPE html><html><body style="margin:0">
<iframe id="report" src="report.html" style="width:WIDTHpx;height:3000px;border:0"></iframe>
<pre id="layout"></pre>
<script>
document.getElementById('report').addEventListener('load', function () {
  var page = this.contentDocument, view = this.contentWindow, lines = [];
  lines.push('page ' + page.scrollingElement.scrollWidth + ' ' + view.innerWidth);
  page.querySelectorAll('table th, table td').forEach(function (cell) {
    var box = cell.getBoundingClientRect();
    if (box.left < 0 || box.right > view.innerWidth) lines.push('out ' + cell.textContent);
  });
  var strips = page.querySelector('svg.senders'), least = 1e9;
  var scale = strips.getBoundingClientRect().width / strips.viewBox.baseVal.width;
  strips.querySelectorAll('text').forEach(function (text) {
    least = Math.min(least, parseFloat(view.getComputedStyle(text).fontSize) * scale);
  });
  lines.push('strip-text ' + least);
  /* Each strip's last part: the state that the sender ends the capture in. */
  strips.querySelectorAll('g.states').forEach(function (parts) {
    var last = parts.lastElementChild;
    lines.push('strip ' + last.getAttribute('class').split(' ')[1] + ' ' +
               view.getComputedStyle(last).fill.replace(/ /g, ''));
  });
  page.querySelectorAll('h2 span.state').forEach(function (badge) {
    lines.push('badge ' + badge.className.split(' ')[1] + ' ' +
               view.getComputedStyle(badge).backgroundColor.replace(/ /g, ''));
  });
  page.querySelectorAll('table.senders tbody tr').forEach(function (row) {
    lines.push('row ' + row.className + ' ' +
               view.getComputedStyle(row.cells[0]).backgroundColor.replace(/ /g, ''));
  });
  lines.push('end');
  document.getElementById('layout').textContent = lines.join('\n');
});
</script></body></html>
)";

TEST(ReportInABrowser, TheSendersTableAndTheStripsFitA1280And390PixelScreen) {
    for (int width : {1280, 390}) {
        SCOPED_TRACE(width);
        std::string page = TABLE_PAGE;
        page.replace(page.find("WIDTH"), 5, std::to_string(width));
        write_file(states_report().dir + "/table.html", page);
        BROWSED_T browsed = browse(states_report().dir + "/table.html", width + 20, 3100,
                                   {"--allow-file-access-from-files", "--dump-dom"});
        std::string dom = browsed.run.output;
        std::string layout = dom.substr(std::min(dom.size(), dom.find("<pre id=\"layout\">") + 17));
        std::istringstream lines(unescaped(layout.substr(0, layout.find("</pre>"))));
        int scroll_width = 0, window = 0;
        double strip_text = 0;
        std::vector<std::string> out;
        std::map<std::string, std::map<std::string, std::string>> colours; // by what, by state
        std::vector<std::string> strips_order;
        bool ended = false;
        for (std::string word; lines >> word;) {
            std::string state, colour;
            if (word == "page") lines >> scroll_width >> window;
            if (word == "out") std::getline(lines, state), out.push_back(state);
            if (word == "strip-text") lines >> strip_text;
            if (word == "strip" || word == "badge" || word == "row") {
                lines >> state >> colour;
                colours[word][state] = colour;
                if (word == "strip") strips_order.push_back(state);
            }
            ended = ended || word == "end";
        }
        ASSERT_TRUE(ended) << dom.substr(0, 2000);
        EXPECT_EQ(window, width);
        EXPECT_LE(scroll_width, window) << "the page scrolls sideways";
        EXPECT_EQ(out, std::vector<std::string>{}) << "cells out of the window";
        EXPECT_GE(strip_text, 11) << "the strips' text";
        EXPECT_EQ(strips_order, (std::vector<std::string>{"silent", "low", "weak", "ok"}));
        for (const char *what : {"strip", "badge", "row"}) {
            std::set<std::string> distinct;
            for (const auto &[state, colour] : colours[what])
                distinct.insert(colour);
            EXPECT_EQ(colours[what].size(), 4u) << what;
            EXPECT_EQ(distinct.size(), colours[what].size()) << what << ": a colour each";
        }
    }
}

// Printed on A4 as Chromium prints, the table's column names, its states
// among them, are text of the PDF, and no row is cut at the page's edge:
// each of its RIDs is there whole.
TEST(ReportInABrowser, TheSendersTableIsPrintedWholeOnAPortraitPage) {
    std::string dir = scratch_dir();
    BROWSED_T browsed =
        browse(states_report().path, 1280, 2000, {"--print-to-pdf=" + dir + "/report.pdf"});
    RUN_T text = run_with_input("/usr/bin/pdftotext",
                                {"-f", "1", "-l", "1", "-layout", dir + "/report.pdf", "-"}, "");
    ASSERT_EQ(exit_status(text), 0) << text.errors;
    std::istringstream words(text.output);
    std::set<std::string> seen;
    for (std::string word; words >> word;)
        seen.insert(word);
    for (const char *word : {"RID", "state", "81000001", "81000002", "81000003", "81000004", "ok",
                             "silent", "low", "weak"})
        EXPECT_EQ(seen.count(word), 1u) << word << " in " << text.output;
    stop(text);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// As the browser shows the report of a senders file that names a sender and
// retires another: each section's heading with its name and place, for the
// browser's find; the retired sender's row the table's last, in grey, and
// its section after a heading of its own.
static const char NAMES_PAGE[] = R"(<!DOCTYPE html><html><body>
<iframe id="report" src="report.html" style="width:1280px;height:4000px;border:0"></iframe>
<pre id="shown"></pre>
<script>
document.getElementById('report').addEventListener('load', function () {
  var page = this.contentDocument, lines = [], rows = page.querySelectorAll('table.senders tr');
  var last = rows[rows.length - 1];
  lines.push('last ' + last.className + ' ' + last.querySelector('td').textContent + ' ' +
             getComputedStyle(last.querySelector('td')).color);
  page.querySelectorAll('section.sender h2, h2.apart').forEach(function (h2) {
    lines.push('heading ' + h2.textContent);
  });
  document.getElementById('shown').textContent = lines.join('\n');
});
</script></body></html>
)";

TEST(ReportInABrowser, HeadingsNameTheSendersAndTheRetiredIsLastInGrey) {
    REPORT_T report;
    report.dir = scratch_dir();
    report.path = report.dir + "/report.html";
    write_file(report.dir + "/capture.txt", report_capture().text);
    write_file(report.dir + "/senders.toml", "[81000001]\nname = \"Cellar freezer\"\n"
                                             "place = \"Cellar\"\n\n[81000002]\nretired = true\n");
    RUN_T run = run_report({"-senders-file", report.dir + "/senders.toml", "-html", report.path,
                            report.dir + "/capture.txt"});
    ASSERT_EQ(exit_status(run), 0) << run.errors;
    write_file(report.dir + "/names.html", NAMES_PAGE);
    BROWSED_T browsed = browse(report.dir + "/names.html", 1300, 4100,
                               {"--allow-file-access-from-files", "--dump-dom"});
    std::string dom = browsed.run.output;
    std::string shown = dom.substr(std::min(dom.size(), dom.find("<pre id=\"shown\">") + 16));
    std::vector<std::string> lines = lines_of(unescaped(shown.substr(0, shown.find("</pre>"))));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "last retired 81000002 rgb(138, 138, 138)",
                         "heading 81000003 silent",
                         "heading 81000001 Cellar freezer, Cellar ok",
                         "heading Retired senders",
                         "heading 81000002 retired",
                     }))
        << dom.substr(0, 2000);
    EXPECT_EQ(page_requests(browsed.network), 0u);
    stop(run);
}
