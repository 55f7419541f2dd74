// quellbeam-senders, the real binary, on files named together: they are one
// stream in the order of their times, whatever the order of their names, so
// that rotated logs and two receivers' logs give what one file in time order
// gives; a stray stamp far ahead moves nothing; dates that do not exist are
// no time.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "senders_lines.h"

static const int64_t T0 = 1798000000; // 2026-12-23 04:26:40 UTC, before the clock

static void write_file(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

static RUN_T run_senders(const std::vector<std::string> &args, const std::string &input = "") {
    return run_with_input(QUELLBEAM_SENDERS_BINARY, args, input, UTC);
}

// Three senders whose gaps differ, with a few lines of the monitor's own and
// a line without a stamp among them, in the order of their times.
static std::vector<std::string> capture_lines() {
    std::vector<std::pair<int64_t, std::string>> timed;
    for (int i = 0; i < 40; i++)
        timed.push_back({T0 + 30 * i + (i % 3) * 7,
                         echo_of(T0 + 30 * i + (i % 3) * 7,
                                 {0x81000001, (uint16_t)i, (uint8_t)(90 + i), 3000})});
    for (int i = 0; i < 4; i++) // one packet in each part of the rotation
        timed.push_back(
            {T0 + 5 + 330 * i, echo_of(T0 + 5 + 330 * i, {0x81000002, (uint16_t)i, 120, 2900})});
    timed.push_back({T0 + 400, echo_of(T0 + 400, {0x81000003, 1, 70, 2100})});
    timed.push_back({T0 + 600, "[" + stamp_of(T0 + 600) + "] [ERROR] invalid check-sum = 01\n"});
    timed.push_back({T0 + 900, "[" + stamp_of(T0 + 900) + "] system(\"true\") = 0\n"});
    std::stable_sort(timed.begin(), timed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::string> lines;
    for (const auto &[time, line] : timed) {
        lines.push_back(line);
        if (time == T0 + 600) lines.push_back("LID = 01\n"); // a line of -dump: no time
    }
    return lines;
}

static std::string joined(const std::vector<std::string> &lines, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; i++)
        text += lines[i];
    return text;
}

// logrotate's receiver.log, receiver.log.1 and receiver.log.2, newest first
// as a shell's pattern names them, or oldest first: the values of the one
// file, in every form.
TEST(SendersOrder, RotatedLogsInAnyOrderGiveTheValuesOfOneFile) {
    std::string dir = scratch_dir();
    std::vector<std::string> lines = capture_lines();
    size_t third = lines.size() / 3;
    write_file(dir + "/whole.log", joined(lines, 0, lines.size()));
    write_file(dir + "/receiver.log.2", joined(lines, 0, third));
    write_file(dir + "/receiver.log.1", joined(lines, third, 2 * third));
    write_file(dir + "/receiver.log", joined(lines, 2 * third, lines.size()));
    for (const char *form : {"-json", "-csv"}) {
        RUN_T whole = run_senders({form, dir + "/whole.log"});
        ASSERT_EQ(exit_status(whole), 0);
        EXPECT_NE(whole.output.find(form[1] == 'j' ? "\"interval_s\":330.0," : ",330.0,"),
                  std::string::npos)
            << whole.output;
        for (std::vector<std::string> names :
             {std::vector<std::string>{"receiver.log", "receiver.log.1", "receiver.log.2"},
              {"receiver.log.1", "receiver.log", "receiver.log.2"},
              {"receiver.log.2", "receiver.log.1", "receiver.log"}}) {
            std::vector<std::string> args = {form};
            for (const std::string &name : names)
                args.push_back(dir + "/" + name);
            RUN_T rotated = run_senders(args);
            EXPECT_EQ(exit_status(rotated), 0);
            EXPECT_EQ(rotated.errors, "");
            EXPECT_EQ(rotated.output, whole.output) << form << " " << names[0];
            stop(rotated);
        }
        stop(whole);
    }
    // The report, which reads the files twice, and both times alike.
    std::string reports[2];
    for (int i = 0; i < 2; i++) {
        std::vector<std::string> files = {dir + "/whole.log"};
        if (i == 1)
            files = {dir + "/receiver.log", dir + "/receiver.log.1", dir + "/receiver.log.2"};
        std::vector<std::string> args = {"-html", dir + "/report.html"};
        args.insert(args.end(), files.begin(), files.end());
        RUN_T run = run_senders(args);
        EXPECT_EQ(exit_status(run), 0) << run.errors;
        // All but the names of the files.
        reports[i] = std::regex_replace(report_without_clock(read_file(dir + "/report.html")),
                                        std::regex(" Files: [^<]*</p>"), "");
        (void)remove((dir + "/report.html").c_str());
        stop(run);
    }
    EXPECT_NE(reports[0].find("<svg"), std::string::npos);
    EXPECT_EQ(reports[1], reports[0]);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// Two receivers hear the same senders, the second one's clock 2 s ahead; one
// also hears a sender of its own. Their logs named together, in either
// order, count each packet once with the better link, as one stream of both
// in time order does.
TEST(SendersOrder, TwoReceiversLogsCountAPacketOnceWithTheBetterLink) {
    std::string dir = scratch_dir();
    std::vector<std::pair<int64_t, std::string>> both;
    std::string near, far;
    int best_dbm = -200;
    for (int i = 0; i < 30; i++) {
        int64_t t = T0 + 30 * i;
        TEST_PACKET_T p{0x81000001, (uint16_t)i, (uint8_t)(i % 2 ? 80 : 160), 3000};
        TEST_PACKET_T copy = p;
        copy.lqi = i % 2 ? 170 : 60;
        near += echo_of(t, p);
        far += echo_of(t + 2, copy);
        both.push_back({t, echo_of(t, p)});
        both.push_back({t + 2, echo_of(t + 2, copy)});
        best_dbm = std::max(best_dbm, dbm_of(std::max(p.lqi, copy.lqi)));
        if (i % 6 == 3) {
            TEST_PACKET_T own{0x81000002, (uint16_t)i, 100, 2800};
            far += echo_of(t + 4, own);
            both.push_back({t + 4, echo_of(t + 4, own)});
        }
    }
    std::stable_sort(both.begin(), both.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::string merged;
    for (const auto &[time, line] : both)
        merged += line;
    write_file(dir + "/near.log", near);
    write_file(dir + "/far.log", far);
    write_file(dir + "/merged.log", merged);
    RUN_T one = run_senders({"-json", dir + "/merged.log"});
    std::vector<std::string> lines = lines_of(one.output);
    ASSERT_EQ(lines.size(), 3u) << one.output;
    std::map<std::string, std::string> first = json_fields(lines[0]);
    EXPECT_EQ(first["packets"], "30");
    EXPECT_EQ(first["interval_s"], "30.0");
    EXPECT_EQ(first["dbm_last"], std::to_string(dbm_of(170)));
    EXPECT_EQ(first["dbm_min"], std::to_string(dbm_of(160)));
    EXPECT_EQ(first["dbm_max"], std::to_string(best_dbm));
    EXPECT_EQ(lines[2], "{\"lines\":65,\"packets\":65,\"duplicates\":30,\"checksum_errors\":0,"
                        "\"length_errors\":0,\"senders\":2,\"refused_records\":0}");
    for (std::vector<std::string> names : {std::vector<std::string>{"near.log", "far.log"},
                                           std::vector<std::string>{"far.log", "near.log"}}) {
        RUN_T two = run_senders({"-json", dir + "/" + names[0], dir + "/" + names[1]});
        EXPECT_EQ(exit_status(two), 0);
        EXPECT_EQ(two.output, one.output) << names[0];
        stop(two);
    }
    stop(one);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// One stray stamp far ahead, on a line of the monitor's own and on a packet,
// gets one warning; "now" stays the latest packet's, and the stray packet is
// no packet. So on standard input too.
TEST(SendersOrder, AStrayStampFarAheadIsPassedOverWithOneWarning) {
    std::string dir = scratch_dir();
    std::string plain, stray;
    for (int i = 0; i < 10; i++) {
        std::string line = echo_of(T0 + 60 * i, {0x81000001, (uint16_t)i, 100, 3000});
        plain += line;
        stray += line;
        if (i == 4) {
            stray += "[2099-01-01 00:00:00] system(\"true\") = 0\n";
            stray += echo_of(4070908800 + 5, {0x81000001, 99, 100, 3000});
        }
    }
    stray += "[2099-06-01 00:00:00] [ERROR] invalid check-sum = 01\n";
    write_file(dir + "/plain.log", plain);
    write_file(dir + "/stray.log", stray);
    const std::string warning = "quellbeam-senders: 2099-01-01T00:00:00+00:00 is more than a day "
                                "after the clock: times such as this are passed over\n";
    RUN_T one = run_senders({"-json", dir + "/plain.log"});
    RUN_T file = run_senders({"-json", dir + "/stray.log"});
    EXPECT_EQ(exit_status(file), 0);
    EXPECT_EQ(file.errors, warning);
    std::vector<std::string> plain_lines = lines_of(one.output),
                             stray_lines = lines_of(file.output);
    ASSERT_EQ(stray_lines.size(), 2u) << file.output;
    EXPECT_EQ(stray_lines[0], plain_lines[0]); // age_s 0: now is the latest packet
    EXPECT_EQ(json_fields(stray_lines[0])["age_s"], "0");
    EXPECT_EQ(stray_lines[1], "{\"lines\":13,\"packets\":10,\"duplicates\":0,\"checksum_errors\":0,"
                              "\"length_errors\":0,\"senders\":1,\"refused_records\":0}");
    RUN_T input = run_senders({"-json"}, stray);
    EXPECT_EQ(exit_status(input), 0);
    EXPECT_EQ(input.errors, warning);
    std::vector<std::string> input_lines = lines_of(input.output);
    ASSERT_EQ(input_lines.size(), 2u) << input.output;
    EXPECT_EQ(json_fields(input_lines[0])["last"], iso_of(T0 + 540));
    EXPECT_EQ(json_fields(input_lines[0])["state"], "silent");
    EXPECT_EQ(input_lines[1], stray_lines[1]);
    for (RUN_T *run : {&one, &file, &input})
        stop(*run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// A date that does not exist is no time in an echo's stamp and in a record's
// TIM: the line is only a line, where the C library would have moved it.
TEST(SendersOrder, DatesThatDoNotExistAreNoPackets) {
    RUN_T decoded =
        run_with_input(QUELLBEAM_DECODE_BINARY, {}, echo_of(T0, {0x81000001, 1, 100, 3000}), UTC);
    ASSERT_EQ(lines_of(decoded.output).size(), 1u) << decoded.output;
    std::string capture;
    int lines = 0;
    for (const char *stamp :
         {"2026-02-31 12:00:00", "2026-00-22 05:24:06", "2026-12-00 05:24:06",
          "2026-02-30 12:00:00", "2026-12-22 05:24:60", "2025-02-29 00:00:00"}) {
        capture += "[" + std::string(stamp) + "] " +
                   hex_text({0x81000001, (uint16_t)lines, 100, 3000}) + "\n";
        std::string iso = std::string(stamp) + "+00:00";
        iso[10] = 'T';
        capture += replace_all(decoded.output, iso_of(T0), iso);
        lines += 2;
    }
    capture += echo_of(T0, {0x81000002, 1, 100, 3000});
    RUN_T run = run_senders({"-json"}, capture);
    std::vector<std::string> shown = lines_of(run.output);
    ASSERT_EQ(shown.size(), 2u) << run.output;
    EXPECT_EQ(json_fields(shown[0])["RID"], "81000002");
    // The records, whose TIM is no time, are refused.
    EXPECT_EQ(shown[1], "{\"lines\":" + std::to_string(lines + 1) +
                            ",\"packets\":1,\"duplicates\":0,\"checksum_errors\":0,"
                            "\"length_errors\":0,\"senders\":1,\"refused_records\":6}");
    RUN_T decoder = run_with_input(QUELLBEAM_DECODE_BINARY, {}, capture, UTC);
    EXPECT_EQ(lines_of(decoder.output).size(), 1u) << decoder.output;
    for (RUN_T *r : {&decoded, &run, &decoder})
        stop(*r);
}

// A packet older than its sender's latest, as from a receiver whose clock is
// behind, counts but adds no gap: none of 0 s, none below.
TEST(SendersOrder, AnOlderPacketCountsButAddsNoGap) {
    std::string capture = echo_of(T0, {0x81000001, 1, 100, 3000}) +
                          echo_of(T0 + 100, {0x81000001, 2, 100, 3000}) +
                          echo_of(T0 + 50, {0x81000001, 3, 160, 3000});
    RUN_T run = run_senders({"-json"}, capture);
    std::vector<std::string> lines = lines_of(run.output);
    ASSERT_EQ(lines.size(), 2u) << run.output;
    std::map<std::string, std::string> sender = json_fields(lines[0]);
    EXPECT_EQ(sender["packets"], "3");
    EXPECT_EQ(sender["interval_s"], "100.0");
    // Read from standard input, long after: the silence since is the longest.
    EXPECT_EQ(sender["silence_max_s"], sender["age_s"]);
    EXPECT_EQ(sender["first"], iso_of(T0));
    EXPECT_EQ(sender["last"], iso_of(T0 + 100));
    EXPECT_EQ(sender["dbm_max"], std::to_string(dbm_of(160)));
    stop(run);
}

// Bursts of size packets each, their starts gap seconds apart from 0 on.
static std::vector<int64_t> bursts_of(int bursts, int size, int64_t gap) {
    std::vector<int64_t> times;
    for (int b = 0; b < bursts; b++)
        times.insert(times.end(), (size_t)size, gap * b);
    return times;
}

// Packets of one sender within the burst window of each other (5 s), as of
// a burst, are one transmission to the interval and add no gap, so that
// its silence is judged by three of its real intervals. An older packet
// adds none.
// Each case is read from a file whose latest time, that of another sender's
// packet age seconds after the sender's last, is "now".
TEST(SendersOrder, PacketsOfOneSecondAreOneTransmissionToTheInterval) {
    static const struct {
        const char *name;
        std::vector<int64_t> times; // after T0, in the order of the capture
        int64_t age;
        const char *interval, *state;
    } CASES[] = {
        {"bursts of 3 every 60 s", bursts_of(10, 3, 60), 150, "60.0", "ok"},
        {"bursts of 3, three intervals gone", bursts_of(10, 3, 60), 190, "60.0", "silent"},
        {"bursts of 2 every 60 s", bursts_of(10, 2, 60), 150, "60.0", "ok"},
        // Within the burst window of each other: one transmission, no gap,
        // and no rhythm to go by: silent after an hour.
        {"a packet a second", bursts_of(10, 1, 1), 3590, "null", "ok"},
        {"a packet a second, an hour gone", bursts_of(10, 1, 1), 3610, "null", "silent"},
        {"bursts with older packets among them",
         {0, 0, 60, 60, 30, 120, 120, 180, 90, 180},
         170,
         "60.0",
         "ok"},
        // Two transmissions, one gap: three of it.
        {"two bursts", bursts_of(2, 2, 600), 1790, "600.0", "ok"},
        {"two bursts, three gaps gone", bursts_of(2, 2, 600), 1810, "600.0", "silent"},
    };
    std::string dir = scratch_dir();
    for (const auto &c : CASES) {
        std::string capture;
        for (size_t i = 0; i < c.times.size(); i++)
            capture += echo_of(T0 + c.times[i], {0x81000001, (uint16_t)i, 100, 3000});
        int64_t latest = *std::max_element(c.times.begin(), c.times.end());
        capture += echo_of(T0 + latest + c.age, {0x81000002, 1, 100, 3000});
        write_file(dir + "/capture.log", capture);
        RUN_T run = run_senders({"-json", dir + "/capture.log"});
        std::vector<std::string> lines = lines_of(run.output);
        ASSERT_EQ(lines.size(), 3u) << c.name << "\n" << run.output;
        std::map<std::string, std::string> sender = json_fields(lines[0]);
        EXPECT_EQ(sender["packets"], std::to_string(c.times.size())) << c.name;
        EXPECT_EQ(sender["interval_s"], c.interval) << c.name;
        EXPECT_EQ(sender["state"], c.state) << c.name;
        stop(run);
    }
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

// A gap of two centuries, as a stamp from long ago makes, is the gap, not
// the largest that 32 bits hold.
TEST(SendersOrder, AGapOfCenturiesIsItsLength) {
    const int64_t centuries = 200LL * 365 * 86400;
    std::string capture = echo_of(T0 - centuries, {0x81000001, 1, 100, 3000}) +
                          echo_of(T0, {0x81000001, 2, 100, 3000});
    RUN_T run = run_senders({"-json"}, capture);
    std::vector<std::string> lines = lines_of(run.output);
    ASSERT_EQ(lines.size(), 2u) << run.output;
    std::map<std::string, std::string> sender = json_fields(lines[0]);
    EXPECT_EQ(sender["interval_s"], std::to_string(centuries) + ".0");
    EXPECT_EQ(sender["silence_max_s"], std::to_string(centuries));
    stop(run);
}

// Of more than 64 files, one that is opened when another ends and goes back
// before the lines already taken is said once; the files named in the order
// of their times merge as one file.
TEST(SendersOrder, MoreFilesThanAreMergedAtOnce) {
    std::string dir = scratch_dir();
    std::string whole;
    std::vector<std::string> oldest_first;
    for (int i = 0; i < 66; i++) {
        std::string name = dir + "/day-" + std::to_string(100 + i) + ".log";
        std::string text =
            echo_of(T0 - 86400 * (66 - i), {0x81000001, (uint16_t)i, 100, 3000}) +
            echo_of(T0 - 86400 * (66 - i) + 60 + i, {0x81000002, (uint16_t)i, 100, 3000});
        write_file(name, text);
        whole += text;
        oldest_first.push_back(name);
    }
    write_file(dir + "/whole.log", whole);
    RUN_T one = run_senders({"-json", dir + "/whole.log"});
    std::vector<std::string> args = {"-json"};
    args.insert(args.end(), oldest_first.begin(), oldest_first.end());
    RUN_T in_order = run_senders(args);
    EXPECT_EQ(in_order.errors, "");
    EXPECT_EQ(in_order.output, one.output);
    std::vector<std::string> newest_first = {"-json"};
    newest_first.insert(newest_first.end(), oldest_first.rbegin(), oldest_first.rend());
    RUN_T reversed = run_senders(newest_first);
    EXPECT_EQ(exit_status(reversed), 0);
    EXPECT_EQ(reversed.errors, "quellbeam-senders: " + oldest_first[1] +
                                   ": earlier than lines already read, as more than 64 files "
                                   "were named: it is read out of time order\n");
    for (RUN_T *run : {&one, &in_order, &reversed})
        stop(*run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
