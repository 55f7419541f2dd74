/*
 * Builds the capture text and, beside it, the record of what went into it that a test can hold a
 * report against. Packets are made per sender first, then turned into lines, joined by the error
 * lines and sorted by time. Noise and a closing read error go in last and are left out of the
 * record. Everything is computed from fixed times, so each call gives the same capture.
 */
#include "report_capture.h"

#include <gtest/gtest.h>

#include <algorithm>

// The end is exclusive: the first sender is heard again exactly at NIGHT_END, at i = 1560.
static bool in_night(int64_t time) {
    return time >= NIGHT_BEGIN && time < NIGHT_END;
}

std::vector<std::string> report_noise() {
    return {"<script>alert('quellbeam')</script>",
            "<img src=\"http://quellbeam.invalid/x.png\" onerror=\"alert(1)\">", "\"><b>quoted</b>",
            "'single' & \"double\"", "javascript:alert(3)"};
}

// The first is heard every minute, several times in each column of a line,
// with a link that changes from packet to packet; the second every ten
// minutes, once in a column, but for a silence that makes a gap (40
// minutes) and one that does not (20 minutes); the third every minute on
// the minute's 59th second, the last second of its bar at each hour.
static std::map<uint32_t, std::vector<HEARD_T>> senders() {
    std::map<uint32_t, std::vector<HEARD_T>> heard;
    for (int i = 0; i < 48 * 60; i++) {
        int64_t t = REPORT_T0 + 60 * i;
        if (in_night(t)) continue;
        // PWR falls by 1 every 25 minutes, so the dip to 2600 at i = 500 stands against 2980
        // around it.
        TEST_PACKET_T p{0x81000001, (uint16_t)i, (uint8_t)(60 + i * 37 % 120),
                        (uint16_t)(i == 500 ? 2600 : 3000 - i / 25)};
        p.ad1 = (uint8_t)(0x10 + i / 90 % 8);
        heard[p.rid].push_back({t, p});
    }
    for (int i = 0; i < 48 * 6; i++) {
        int64_t t = REPORT_T0 + 17 + 600 * i;
        // Skipping 50 to 52 leaves 40 minutes between packets 49 and 53; skipping 100 alone leaves
        // 20.
        if (in_night(t) || (i >= 50 && i < 53) || i == 100) continue;
        heard[0x81000002].push_back(
            {t, {0x81000002, (uint16_t)i, (uint8_t)(100 + i % 30), (uint16_t)(2150 - i % 3)}});
    }
    // REPORT_T0 is 1600 seconds past the hour, so this is 04:00:00 and the first packet falls at
    // 04:59:59.
    int64_t hour = REPORT_T0 - REPORT_T0 % 3600;
    for (int i = 0; i < 10 * 60; i++)
        heard[0x81000003].push_back(
            {hour + 3599 + 60 * i, {0x81000003, (uint16_t)i, (uint8_t)(150 - i % 5), 2900}});
    return heard;
}

static void add_noise(std::string *text, int64_t time) {
    std::string stamp = "[" + stamp_of(time) + "] ";
    for (const std::string &noise : report_noise()) {
        *text += noise + "\n";
        *text += stamp + noise + "\n";
    }
    *text += "{\"TIM\":\"" + iso_of(time) + "\",\"RID\":\"<script>\",\"PWR\":\"<b>\"}\n";
    std::string faulty = hex_text({0x81000001, 9999, 10, 3000});
    // Either branch changes the digit, whatever it was.
    faulty[47] = faulty[47] == '0' ? '1' : '0';
    *text += stamp + faulty + "\r\n";
    // The bytes run from 1 to 251, never NUL, and a newline becomes x so that they stay one line.
    for (int i = 0; i < 300; i++)
        *text += (char)(i * 97 % 251 + 1 == '\n' ? 'x' : i * 97 % 251 + 1);
    *text += "\n";
}

REPORT_CAPTURE_T report_capture() {
    REPORT_CAPTURE_T capture;
    capture.senders = senders();
    std::vector<std::pair<int64_t, std::string>> lines;
    for (const auto &[rid, heard] : capture.senders)
        for (const HEARD_T &h : heard)
            lines.push_back({h.time, echo_of(h.time, h.packet)});
    for (int64_t t = NIGHT_BEGIN + 30; t < NIGHT_END; t += 600) {
        capture.reports.push_back(t);
        lines.push_back({t, "[" + stamp_of(t) + "] [ERROR] invalid check-sum = 5A\n"});
    }
    int64_t length_error = REPORT_T0 + 40 * 3600 + 5;
    capture.reports.push_back(length_error);
    lines.push_back(
        {length_error, "[" + stamp_of(length_error) + "] [ERROR] invalid packet length = 7\n"});
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 0; i < lines.size(); i++) {
        capture.text += lines[i].second;
        // The noise takes the time of the line before it, which keeps the stamps in order.
        if (i == lines.size() / 3) add_noise(&capture.text, lines[i].first);
    }
    capture.end = lines.back().first + 30;
    capture.text += "[" + stamp_of(capture.end) + "] [ERROR] read(): Input/output error\n";
    std::sort(capture.reports.begin(), capture.reports.end());
    return capture;
}

RUN_T run_report(const std::vector<std::string> &args) {
    return run_with_input(QUELLBEAM_SENDERS_BINARY, args, "", UTC, 30000);
}
