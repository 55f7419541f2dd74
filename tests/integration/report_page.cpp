/*
 * Reads a report's HTML back into plain structures by searching for literal markers, so it depends
 * on the exact spelling and order of the markup. Sections, figures and table rows are first cut
 * out as substrings, and smaller readers then take attributes, text and path points from each
 * piece. Tags are found in the still escaped markup, and entities are replaced only in the values
 * taken out. Missing markup mostly yields empty strings, zeros or empty lists, so a caller has to
 * check sizes before it trusts the contents.
 */
#include "report_page.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Pieces are found by their markers, not by regular expressions over the
// whole page, which the standard library's recursion cannot take.

std::string attribute(const std::string &tag, const std::string &name) {
    // The leading space keeps a name from matching the end of a longer one: "low" does not find
    // data-low. The value comes back still escaped.
    std::string marker = " " + name + "=\"";
    size_t at = tag.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    return tag.substr(at, tag.find('"', at) - at);
}

std::string unescaped(const std::string &text) {
    // One pass from left to right, and what was replaced is not read again: "&amp;lt;" becomes
    // "&lt;", not "<". An & that starts none of these is copied as it is.
    static const std::pair<const char *, const char *> ENTITIES[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
    std::string out;
    for (size_t at = 0; at < text.size();) {
        bool replaced = false;
        for (const auto &[entity, character] : ENTITIES)
            if (text.compare(at, strlen(entity), entity) == 0) {
                out += character;
                at += strlen(entity);
                replaced = true;
                break;
            }
        if (!replaced) out += text[at++];
    }
    return out;
}

// The parts of text from each begin marker to the end marker after it,
// both included.
static std::vector<std::string> parts(const std::string &text, const std::string &begin,
                                      const std::string &end) {
    std::vector<std::string> found;
    for (size_t at = 0; (at = text.find(begin, at)) != std::string::npos;) {
        // The first end marker closes the piece, so pieces never overlap and a nested element of
        // the same kind would cut its parent short. A begin marker without an end is dropped.
        size_t stop = text.find(end, at + begin.size());
        if (stop == std::string::npos) break;
        found.push_back(text.substr(at, stop + end.size() - at));
        at = stop + end.size();
    }
    return found;
}

static std::string between(const std::string &text, const std::string &begin,
                           const std::string &end) {
    // Takes the first begin marker only and leaves both markers out. Without an end marker the
    // rest of text is returned.
    size_t at = text.find(begin);
    if (at == std::string::npos) return "";
    at += begin.size();
    return text.substr(at, text.find(end, at) - at);
}

// The text of markup, without its tags.
static std::string text_of(const std::string &markup) {
    std::string text;
    bool in_tag = false;
    for (char c : markup) {
        if (c == '<' || c == '>')
            in_tag = c == '<';
        else if (!in_tag)
            text += c;
    }
    // Entities are replaced after the tags are gone, so that an escaped "&lt;b&gt;" stays as the
    // text "<b>".
    return unescaped(text);
}

static std::vector<std::vector<PAGE_POINT_T>> points_of(const std::string &d) {
    std::vector<std::vector<PAGE_POINT_T>> lines;
    double x = 0, y = 0;
    // Coordinates are absolute, and H and V keep the other one: "M0 0H2V5H4" gives (0,0), (2,0),
    // (2,5), (4,5). Each round consumes at least its command letter, so the loop ends even where
    // no number follows.
    for (const char *at = d.c_str(); *at;) {
        char command = *at++;
        char *rest;
        double a = strtod(at, &rest),
               b = command == 'M' || command == 'L' ? strtod(rest, &rest) : 0;
        at = command == 'Z' ? at : rest;
        if (command == 'Z') continue;
        if (command == 'M') lines.push_back({});
        if (command == 'M' || command == 'L') x = a, y = b;
        if (command == 'H') x = a;
        if (command == 'V') y = a;
        // Points before the first M have no line to join and are dropped.
        if (!lines.empty()) lines.back().push_back({x, y});
    }
    return lines;
}

static PAGE_PLOT_T plot_of(const std::string &tag) {
    // The values stand in the order of PAGE_PLOT_T's fields. A missing number reads as 0.
    return {atof(attribute(tag, "x").c_str()),         atof(attribute(tag, "y").c_str()),
            atof(attribute(tag, "width").c_str()),     atof(attribute(tag, "height").c_str()),
            atoll(attribute(tag, "data-low").c_str()), atoll(attribute(tag, "data-high").c_str()),
            unescaped(attribute(tag, "data-label"))};
}

static void read_ticks(const std::string &svg, PAGE_CHART_T *chart) {
    std::string axis = between(svg, "<g class=\"time axis\">", "</g>");
    for (const std::string &text : parts(axis, "<text ", "</text>")) {
        std::string tag = text.substr(0, text.find('>') + 1);
        std::string content = text_of(text);
        // The dy tells the rows of text apart: 1.3em starts a new tick, and the other rows belong
        // to the latest one. Text before the first tick is skipped, as there is no tick to hold
        // it.
        if (attribute(tag, "dy") == "1.3em")
            chart->ticks.push_back({atof(attribute(tag, "x").c_str()), content, "", ""});
        else if (chart->ticks.empty())
            continue;
        else if (attribute(tag, "dy") == "3.7em")
            chart->ticks.back().offset = content;
        else
            chart->ticks.back().context = content;
    }
}

static PAGE_SERIES_T series_of(const std::string &group, const PAGE_PLOT_T &plot) {
    PAGE_SERIES_T series;
    // The piece keeps the space after "<path", which attribute needs to find the first name.
    std::string path = between(group, "<path", ">");
    series.name = attribute(path, "class");
    series.columns = atoll(attribute(group, "data-columns").c_str());
    series.bar = atoll(attribute(group, "data-bar").c_str());
    if (sscanf(attribute(group, "transform").c_str(), "translate(%lf %lf) scale(%lf %lf)",
               &series.tx, &series.ty, &series.sx, &series.sy) != 4)
        series.sx = series.sy = 0; // no point of it lies in its plot
    series.lines = points_of(attribute(path, "d"));
    series.plot = plot;
    return series;
}

static PAGE_CHART_T chart_of(const std::string &svg, const std::string &caption) {
    PAGE_CHART_T chart;
    std::string tag = svg.substr(0, svg.find('>') + 1);
    chart.kind = attribute(tag, "data-chart");
    chart.unit = unescaped(attribute(tag, "data-unit"));
    chart.caption = caption;
    chart.start = atoll(attribute(tag, "data-start").c_str());
    chart.span = atoll(attribute(tag, "data-span").c_str());
    chart.offset = atoll(attribute(tag, "data-offset").c_str());
    read_ticks(svg, &chart);
    // Each series follows its plot area.
    for (size_t at = 0; (at = svg.find('<', at)) != std::string::npos; at++) {
        // Both markers are 18 characters long, so compare tests for the whole marker at this tag.
        if (svg.compare(at, 18, "<rect class=\"plot\"") == 0)
            chart.plots.push_back(plot_of(svg.substr(at, svg.find('>', at) - at)));
        // A series gets a copy of the latest plot area; one that comes before any plot area is
        // left out.
        if (svg.compare(at, 18, "<g class=\"series\" ") == 0 && !chart.plots.empty())
            chart.series.push_back(
                series_of(svg.substr(at, svg.find("</g>", at) - at), chart.plots.back()));
    }
    return chart;
}

// Every figure of markup with a chart, by the chart's kind.
static std::map<std::string, PAGE_CHART_T> charts_in(const std::string &markup) {
    std::map<std::string, PAGE_CHART_T> charts;
    for (const std::string &figure : parts(markup, "<figure", "</figure>")) {
        size_t svg = figure.find("<svg");
        if (svg == std::string::npos) continue;
        PAGE_CHART_T chart =
            chart_of(figure.substr(svg), text_of(between(figure, "<figcaption>", "</figcaption>")));
        // A later figure of the same kind replaces the earlier one.
        charts[chart.kind] = chart;
    }
    return charts;
}

static void read_table(const std::string &html, REPORT_PAGE_T *page) {
    std::string table = between(html, "<table class=\"senders\">", "</table>");
    for (const std::string &head : parts(table, "<th>", "</th>"))
        page->head.push_back(text_of(head));
    // A row without a class does not match. Each match adds one entry to row_states and one to
    // rows, so the two share their index.
    for (const std::string &row : parts(table, "<tr class=\"", "</tr>")) {
        page->row_states.push_back(attribute(row.substr(0, row.find('>')), "class"));
        page->rows.push_back({});
        for (const std::string &cell : parts(row, "<td", "</td>"))
            page->rows.back().push_back(text_of(cell));
    }
}

REPORT_PAGE_T read_report(const std::string &html) {
    REPORT_PAGE_T page;
    read_table(html, &page);
    for (const std::string &section : parts(html, "<section id=\"capture\">", "</section>"))
        page.capture = charts_in(section);
    for (const std::string &section : parts(html, "<section class=\"sender ", "</section>")) {
        std::string tag = section.substr(0, section.find('>'));
        std::string without_charts;
        size_t at = 0;
        for (const std::string &svg : parts(section, "<svg", "</svg>")) {
            // Searching on from at finds each chart at its own place, even when two are identical.
            // The charts are cut out so that their axis labels stay out of the section's text;
            // captions outside the svg remain.
            size_t begin = section.find(svg, at);
            without_charts += section.substr(at, begin - at);
            at = begin + svg.size();
        }
        without_charts += section.substr(at);
        std::string state = attribute(tag, "class");
        // The id loses its first two characters, and one shorter than that throws. The state is
        // what follows the first space of the class: "sender silent" gives "silent".
        page.senders.push_back({attribute(tag, "id").substr(2), state.substr(state.find(' ') + 1),
                                text_of(without_charts), charts_in(section)});
    }
    return page;
}

// Only level runs to the right fill bars; the steps between them have different y. With count 5,
// "M0 0H2V5H4" gives 0, 0, 5, 5, -1. A run beyond count makes at() throw instead of writing
// outside the vector.
std::vector<long long> bars_of(const PAGE_SERIES_T &series, long long count) {
    std::vector<long long> bars(count, -1);
    for (const auto &line : series.lines)
        for (size_t i = 1; i < line.size(); i++)
            if (line[i].y == line[i - 1].y)
                for (long long x = (long long)line[i - 1].x; x < (long long)line[i].x; x++)
                    bars.at(x) = (long long)line[i].y;
    return bars;
}
