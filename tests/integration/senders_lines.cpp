#include "senders_lines.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <regex>
#include <sstream>

const std::vector<std::string> UTC = {"TZ=UTC"};

// The manual page's packet with the test's values in their bytes.
std::string hex_text(const TEST_PACKET_T &p) {
    std::vector<unsigned char> bytes = {0x01, 0x02, 0x03, 0x04, 0x78, 0x81, 0x02, 0x03,
                                        0x04, 0x05, 0x12, 0x34, 0x06, 0x0B, 0xB8, 0x00,
                                        0x01, 0x0F, 0x10, 0x20, 0x30, 0x40, 0x00};
    bytes[4] = p.lqi;
    for (int i = 0; i < 4; i++)
        bytes[5 + i] = (unsigned char)(p.rid >> (24 - 8 * i));
    // Two-byte values go high byte first: a pwr of 3000 is 0x0BB8, stored as 0B then B8.
    bytes[10] = (unsigned char)(p.tms >> 8);
    bytes[11] = (unsigned char)p.tms;
    bytes[13] = (unsigned char)(p.pwr >> 8);
    bytes[14] = (unsigned char)p.pwr;
    bytes[16] = p.di;
    bytes[18] = p.ad1;
    return packet_line(bytes);
}

std::string stamp_of(int64_t time) {
    time_t t = (time_t)time;
    struct tm utc;
    gmtime_r(&t, &utc);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

std::string iso_of(int64_t time) {
    std::string stamp = stamp_of(time);
    // Index 10 is the space between date and time.
    stamp[10] = 'T';
    return stamp + "+00:00";
}

std::string echo_of(int64_t time, const TEST_PACKET_T &p) {
    return "[" + stamp_of(time) + "] " + hex_text(p) + "\n";
}

// The manual page's formula, with C++ division.
int dbm_of(int lqi) {
    // Division truncates toward zero: an LQI of 120 gives -1130 / 20 = -56, where rounding down
    // would give -57.
    return (7 * lqi - 1970) / 20;
}

std::map<std::string, std::string> json_fields(const std::string &line) {
    std::map<std::string, std::string> fields;
    // Starts past the opening brace. In {"a":"x","b":2} the first value spans 5 to 8, so the next
    // name starts at 9.
    size_t at = 1;
    while (at < line.size() && line[at] == '"') {
        size_t name_end = line.find('"', at + 1);
        std::string name = line.substr(at + 1, name_end - at - 1);
        size_t value = name_end + 2;
        // A quoted value runs through its closing quote, so a comma inside it does not cut it.
        size_t end =
            line[value] == '"' ? line.find('"', value + 1) + 1 : line.find_first_of(",}", value);
        std::string text = line.substr(value, end - value);
        if (!text.empty() && text[0] == '"') text = text.substr(1, text.size() - 2);
        fields[name] = text;
        at = end + 1;
    }
    return fields;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string verdict_of(const std::map<std::string, std::string> &fields) {
    std::string state = fields.at("state");
    return state + (fields.at("low") == "true" && state != "low" ? ", low" : "") +
           (fields.at("weak") == "true" && state != "weak" ? ", weak link" : "");
}

std::string short_of(int64_t time) {
    static const char *const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string stamp = stamp_of(time);
    return std::to_string(atoi(stamp.substr(8, 2).c_str())) + " " +
           MONTHS[atoi(stamp.substr(5, 2).c_str()) - 1] + " " + stamp.substr(11, 5);
}

std::string report_without_clock(const std::string &report) {
    return std::regex_replace(report, std::regex("<p class=\"(made|old)\">[^<]*</p>\n"), "");
}
