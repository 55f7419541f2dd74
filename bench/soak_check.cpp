// Checks a soak run line for line: the monitor's console output (with
// -dump) against the simulator's own count of what it sent, and the activity
// log against the console.
//   soak_check CONSOLE LOG "sent N packets, F faulty lines (C check-sum, L length, X noise, O
//   over-long)"
// Every echoed packet must be followed by the sixteen dump lines of its own
// bytes (worked out here afresh), each sender's time stamps must step by one
// (no packet lost between them), every faulty line must have its report, and
// the log must hold the dump lines in the same order, each with a stamp.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

static bool stamped(const std::string &line) {
    return line.size() >= 22 && line[0] == '[' && line[20] == ']' && line[21] == ' ';
}

static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The dump of a packet line, field by field.
static std::vector<std::string> dump_of(const std::string &text, unsigned *rid, unsigned *tms) {
    unsigned b[24];
    for (int k = 0; k < 24; k++)
        b[k] = (unsigned)(hex(text[2 * k]) * 16 + hex(text[2 * k + 1]));
    *rid = b[5] << 24 | b[6] << 16 | b[7] << 8 | b[8];
    *tms = b[10] << 8 | b[11];
    char line[64];
    std::vector<std::string> out;
    auto add = [&](const char *format, long value) {
        snprintf(line, sizeof line, format, value);
        out.push_back(line);
    };
    add("LID = %02lX", b[0]);
    add("CMD = %02lX", b[1]);
    add("IDE = %02lX", b[2]);
    add("PVE = %02lX", b[3]);
    snprintf(line, sizeof line, "LQI = %u (%d dBm)", b[4], (7 * (int)b[4] - 1970) / 20);
    out.push_back(line);
    add("RID = %08lX", (long)*rid);
    add("RNM = %02lX", b[9]);
    add("TMS = %04lX", (long)*tms);
    add("CNT = %02lX", b[12]);
    add("PWR = %ld mV", b[13] << 8 | b[14]);
    add("DI  = %02lX", b[16]);
    add("DIM = %02lX", b[17]);
    for (int i = 0; i < 4; i++) {
        snprintf(line, sizeof line, "AD%d = %u mV", i + 1,
                 (b[18 + i] * 4 + (b[22] >> (2 * i) & 3)) * 4);
        out.push_back(line);
    }
    return out;
}

static std::vector<std::string> read_lines(const char *path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

static int failures = 0;

static void fail(const std::string &what, size_t at) {
    if (failures++ < 10) printf("line %zu: %s\n", at + 1, what.c_str());
}

int main(int argc, char **argv) {
    if (argc != 4) {
        printf("usage: soak_check CONSOLE LOG SENT-LINE\n");
        return 2;
    }
    long long sent = 0, faulty = 0, sent_sum = 0, sent_length = 0, sent_noise = 0, sent_long = 0;
    if (sscanf(argv[3],
               "sent %lld packets, %lld faulty lines (%lld check-sum, %lld length, %lld noise, "
               "%lld over-long)",
               &sent, &faulty, &sent_sum, &sent_length, &sent_noise, &sent_long) != 6) {
        printf("cannot read the simulator's count: %s\n", argv[3]);
        return 2;
    }
    std::vector<std::string> console = read_lines(argv[1]);
    std::vector<std::string> dumped;
    std::map<unsigned, unsigned> last_tms;
    long long packets = 0, sums = 0, lengths = 0, overlong = 0, ends = 0, gaps = 0;
    for (size_t i = 0; i < console.size();) {
        const std::string &line = console[i];
        if (!stamped(line)) {
            fail("a line without a stamp where an echo belongs: " + line, i);
            i++;
            continue;
        }
        std::string body = line.substr(22);
        if (body == "[ERROR] invalid packet length = 256") {
            overlong++;
            i++;
            continue;
        }
        if (body.rfind("[ERROR] read(): ", 0) == 0) {
            ends++;
            i++;
            continue;
        }
        std::string next = i + 1 < console.size() ? console[i + 1] : "";
        std::string report = stamped(next) ? next.substr(22) : "";
        if (body.size() != 48) {
            if (report != "[ERROR] invalid packet length = " + std::to_string(body.size()))
                fail("no length report after " + body, i);
            lengths++;
            i += 2;
            continue;
        }
        if (report.rfind("[ERROR] invalid check-sum = ", 0) == 0) {
            sums++;
            i += 2;
            continue;
        }
        unsigned rid, tms;
        std::vector<std::string> expected = dump_of(body, &rid, &tms);
        for (size_t k = 0; k < expected.size(); k++)
            if (i + 1 + k >= console.size() || console[i + 1 + k] != expected[k])
                fail("dump line " + std::to_string(k + 1) + " of " + body + " is not " +
                         expected[k],
                     i + 1 + k);
        if (last_tms.count(rid) && ((last_tms[rid] + 1) & 0xFFFF) != tms) gaps++;
        last_tms[rid] = tms;
        dumped.insert(dumped.end(), expected.begin(), expected.end());
        packets++;
        i += 1 + expected.size();
    }
    // The log: each dump line as an entry of its own, then the empty line
    // that its line feed leaves.
    std::vector<std::string> log = read_lines(argv[2]);
    if (log.size() != 2 * dumped.size())
        fail("the log has " + std::to_string(log.size()) + " lines, not " +
                 std::to_string(2 * dumped.size()),
             0);
    for (size_t k = 0; k < dumped.size() && 2 * k + 1 < log.size(); k++) {
        if (!stamped(log[2 * k]) || log[2 * k].substr(22) != dumped[k] || !log[2 * k + 1].empty()) {
            fail("log entry " + std::to_string(k + 1) + " is not " + dumped[k], 2 * k);
            break;
        }
    }
    if (packets != sent)
        fail("counted " + std::to_string(packets) + " packets, sent " + std::to_string(sent), 0);
    if (sums != sent_sum)
        fail("check-sum reports: " + std::to_string(sums) + ", sent " + std::to_string(sent_sum),
             0);
    if (lengths != sent_length)
        fail("length reports: " + std::to_string(lengths) + ", sent " + std::to_string(sent_length),
             0);
    if (overlong != sent_long)
        fail("over-long reports: " + std::to_string(overlong) + ", sent " +
                 std::to_string(sent_long),
             0);
    if (gaps != 0) fail(std::to_string(gaps) + " gaps in the senders' time stamps", 0);
    if (ends != 1) fail("the run did not end with one read error", 0);
    printf("%lld packets with %lld dump lines and log entries, %lld check-sum, %lld length and "
           "%lld over-long reports, %lld noise lines skipped: %s\n",
           packets, (long long)dumped.size(), sums, lengths, overlong, sent_noise,
           failures ? "MISMATCH" : "all as sent");
    return failures ? 1 : 0;
}
