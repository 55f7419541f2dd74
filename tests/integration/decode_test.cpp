// quellbeam-decode, the real binary: on the real monitor's output from the
// simulator, on bad input, on files it cannot read, in a pipeline.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

// Local times in December, so that the offset is known.
static const std::vector<std::string> BERLIN = {"TZ=Europe/Berlin"};

// A test that writes to run.in has to pass input as true; those that name capture files or expect
// a usage error leave it false.
static RUN_T start_decoder(const std::vector<std::string> &args, bool input = false) {
    return start_program(QUELLBEAM_DECODE_BINARY, args, "", BERLIN, input);
}

// A pipe may take only part of the bytes, so the rest is offered again until all are written. The
// assertion ends this helper only, not the test that called it.
static void write_input(RUN_T &run, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(run.in, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(n, 0) << "the decoder's input";
        done += (size_t)n;
    }
}

// Runs the decoder on input and returns what it printed, once it has ended.
static RUN_T decode_all(const std::vector<std::string> &args, const std::string &input) {
    RUN_T run = start_decoder(args, true);
    write_input(run, input);
    // The decoder reads until its input ends, so without this the wait below would run into its
    // limit.
    close_input(run);
    EXPECT_TRUE(wait_exit(run, 10000));
    return run;
}

static void write_file(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The hex 78 and 0BB8 in it are what JSON and ROW show as 120 and 3000.
static const std::string PACKET = "010203047881020304051234060BB800010F102030401B15";
// 22 characters of stamp and blank and 48 hex digits make 70, the length by which the simulator's
// test knows an echo line.
static const std::string ECHO = "[2026-12-22 05:24:07] " + PACKET;
static const std::string JSON =
    "{\"TIM\":\"2026-12-22T05:24:07+01:00\",\"LID\":\"01\",\"CMD\":\"02\",\"IDE\":\"03\","
    "\"PVE\":\"04\",\"LQI\":120,\"DBM\":-56,\"RID\":\"81020304\",\"RNM\":\"05\",\"TMS\":\"1234\","
    "\"CNT\":\"06\",\"PWR\":3000,\"DI\":\"01\",\"DIM\":\"0F\",\"AD1\":268,\"AD2\":520,\"AD3\":772,"
    "\"AD4\":1024}\n";
static const std::string HEADER =
    "TIM,LID,CMD,IDE,PVE,LQI,DBM,RID,RNM,TMS,CNT,PWR,DI,DIM,AD1,AD2,AD3,AD4\n";
static const std::string ROW = "2026-12-22T05:24:07+01:00,01,02,03,04,120,-56,81020304,05,1234,"
                               "06,3000,01,0F,268,520,772,1024\n";

TEST(Decoder, FaultyCommandLineGetsTheUsageTextAndStatus1) {
    // The first list is spelled out as a vector to give the loop its element type; the braces
    // after it have none of their own.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"-x"}, {"-"}, {"-CSV"}, {"-csv", "-dump", "capture.txt"}}) {
        RUN_T run = start_decoder(args);
        ASSERT_TRUE(wait_exit(run));
        EXPECT_EQ(exit_status(run), 1) << args[0];
        // rfind from position 0 can match only at the very start, so the title must be the first
        // thing printed.
        EXPECT_EQ(run.output.rfind("QuellBeam Decoder, Version 1.0\n", 0), 0u) << run.output;
        EXPECT_NE(run.output.find("Usage: quellbeam-decode [options] [capture-file ...]\n"),
                  std::string::npos);
        EXPECT_EQ(run.errors, "");
        stop(run);
    }
}

TEST(Decoder, BadInputCostsOnlyItsLine) {
    // A fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string noise;
    for (int i = 0; i < 5000; i++)
        noise += (char)(random() & 0xFF); // NUL, Ctrl-Z, line feeds and all
    // Two whole packets, the first and the one that ends in CR LF, stand among an overlong line
    // without a stamp, the noise, a stamped line with far too many digits, and a packet cut off
    // after 40 characters at the end of the input. Hence exactly two records are expected.
    const std::string input = ECHO + "\n" + std::string(10000, '7') + "\n" + noise + "\n" +
                              "[2026-12-22 05:24:07] " + std::string(10000, 'F') + "\n" + ECHO +
                              "\r\n" + ECHO.substr(0, 40);
    RUN_T run = decode_all({}, input);
    EXPECT_EQ(exit_status(run), 0);
    EXPECT_EQ(run.output, JSON + JSON);
    EXPECT_EQ(run.errors, "");
    // A whole last line without its line end is still a packet.
    run = decode_all({"-csv"}, ECHO);
    EXPECT_EQ(run.output, HEADER + ROW);
    stop(run);
}

TEST(Decoder, AFileThatCannotBeReadCostsOnlyThatFile) {
    std::string dir = scratch_dir();
    write_file(dir + "/one.txt", ECHO + "\n");
    write_file(dir + "/two.txt",
               "[2026-12-22 05:24:07] [ERROR] read(): Input/output error\n" + ECHO + "\n");
    // The directory can be opened but not read, which gives the second kind of error. The files
    // around the failures are still decoded, an option may follow the files, and the status tells
    // of the failure all the same.
    RUN_T run = start_decoder(
        {"-csv", dir + "/one.txt", dir + "/missing.txt", dir, dir + "/two.txt", "-csv"});
    ASSERT_TRUE(wait_exit(run));
    EXPECT_EQ(exit_status(run), 2);
    EXPECT_EQ(run.output, HEADER + ROW + ROW); // one header for all files
    EXPECT_EQ(run.errors, "quellbeam-decode: open(\"" + dir +
                              "/missing.txt\"): No such file or directory\n"
                              "quellbeam-decode: read(\"" +
                              dir + "\"): Is a directory\n");
    stop(run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

TEST(Decoder, EachRecordLeavesAsSoonAsItsLineIsRead) {
    RUN_T run = start_decoder({}, true);
    std::string expected;
    for (int i = 0; i < 3; i++) {
        write_input(run, "noise\n" + ECHO + "\n");
        expected += JSON;
        // The input is still open here, so a record that waits in a buffer for the decoder's end
        // would not arrive in time.
        ASSERT_TRUE(read_until(run, expected, 1000))
            << "record " << i << " was held back: " << run.output;
    }
    close_input(run);
    ASSERT_TRUE(wait_exit(run));
    EXPECT_EQ(exit_status(run), 0);
    stop(run);
}

TEST(Decoder, AReaderThatGoesAwayEndsItNormally) {
    RUN_T run = start_decoder({}, true);
    write_input(run, ECHO + "\n");
    // The first record shows that the decoder is up and writing before its reader is taken away.
    ASSERT_TRUE(read_until(run, JSON, 2000));
    close(run.out);
    run.out = -1;
    // The next records have nowhere to go. One write, which the pipe takes
    // whole: a later one could find the decoder gone already.
    write_input(run, ECHO + "\n" + ECHO + "\n" + ECHO + "\n");
    ASSERT_TRUE(wait_exit(run, 5000)) << "still running after its reader went away";
    // A write to a pipe without a reader raises SIGPIPE, which by default kills the process; the
    // decoder must exit by itself instead.
    EXPECT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
    EXPECT_EQ(exit_status(run), 0);
    EXPECT_EQ(run.errors, "");
    stop(run);
}

// The records that the monitor's dump of the same packet shows: the dump
// lines ("LID = 01", "LQI = 120 (-56 dBm)", "PWR = 3000 mV", ...) after the
// echo stamped "[date time]".
struct EXPECTED_T {
    // Both grow by one line for each packet; csv holds no header, which the test puts in front.
    std::string json, csv;
};

static void expect_from_dump(EXPECTED_T *expected, const std::string &stamp, std::istream &dump) {
    static const std::string NUMBERS = " LQI DBM PWR AD1 AD2 AD3 AD4 ";
    // From "[2026-12-22 05:24:07]" the ten characters at 1 are the date and the eight at 12 the
    // time.
    std::string time = stamp.substr(1, 10) + "T" + stamp.substr(12, 8) + "+01:00";
    expected->json += "{\"TIM\":\"" + time + "\"";
    expected->csv += time;
    auto field = [&](const std::string &name, const std::string &value) {
        // The blanks around the name make it match a whole word of the list. Values not listed
        // there stay quoted in JSON, which keeps leading zeros such as "01".
        bool number = NUMBERS.find(" " + name + " ") != std::string::npos;
        expected->json += ",\"" + name + "\":" + (number ? value : "\"" + value + "\"");
        expected->csv += "," + value;
    };
    // Sixteen dump lines, with TIM from the stamp and DBM from the LQI line, make the 18 columns
    // of HEADER.
    for (int i = 0; i < 16; i++) {
        std::string line;
        std::getline(dump, line);
        std::istringstream words(line);
        std::string name, equals, value, dbm;
        words >> name >> equals >> value;
        field(name, value);
        // After "LQI = 120" the next word is "(-56", and dropping its bracket leaves -56.
        if (name == "LQI" && words >> dbm) field("DBM", dbm.substr(1));
    }
    expected->json += "}\n";
    expected->csv += "\n";
}

TEST(Decoder, EveryValidPacketThatTheMonitorEchoedFromTheSimulator) {
    std::string dir = scratch_dir();
    RUN_T sim = start_program(QUELLBEAM_SIM_BINARY,
                              {"-link", dir + "/port", "-packets", "20", "-gap", "5", "-pause",
                               "1200", "-bursts", "3", "-faults", "30", "-seed", "5"});
    ASSERT_TRUE(read_until(sim, "waiting for a reader"));
    RUN_T monitor = start_program(
        QUELLBEAM_BINARY,
        {dir + "/port", "-dump", "-interval", "1", "-shell", "echo \"${TIM} ${PKT}\""}, dir,
        BERLIN);
    ASSERT_TRUE(wait_exit(monitor, 30000)) << monitor.output;
    ASSERT_TRUE(wait_exit(sim, 5000));
    write_file(dir + "/capture.txt", monitor.output);

    // What the monitor showed of each valid packet, by its dump.
    EXPECTED_T expected;
    int packets = 0;
    std::istringstream lines(monitor.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() != ECHO.size() || line[0] != '[') continue;
        // peek leaves the character in the stream, so the loop still sees the next line whole when
        // it is no dump.
        if (lines.peek() != 'L') continue; // no dump follows: a bad line
        expect_from_dump(&expected, line.substr(0, 21), lines);
        packets++;
    }
    // The simulator's own count guards the expectation: had the loop above missed a packet, the
    // comparison below would rest on too few.
    ASSERT_NE(sim.output.find("sent " + std::to_string(packets) + " packets"), std::string::npos)
        << sim.output;
    ASSERT_NE(monitor.output.find("[ERROR] invalid check-sum"), std::string::npos)
        << "no faulty packet line to pass over";

    RUN_T json = start_decoder({dir + "/capture.txt"});
    ASSERT_TRUE(wait_exit(json));
    EXPECT_EQ(exit_status(json), 0);
    EXPECT_EQ(json.output, expected.json);
    // The same capture goes through standard input this time, and as CSV, so both ways in and both
    // formats are covered.
    RUN_T csv = decode_all({"-csv"}, monitor.output);
    EXPECT_EQ(exit_status(csv), 0);
    EXPECT_EQ(csv.output, HEADER + expected.csv);
    stop(json);
    stop(csv);
    stop(monitor);
    stop(sim);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
