// The example unit of the alerts, dist/quellbeam-alerts.service: its command
// as systemd hands it to the shell, run with the programs of this build on a
// terminal of the test. Its quoting has three layers (systemd's, the shell's
// and the -shell command's), and an alert must come through them word for
// word; when the receiver goes away, the pipeline must end with status 0 for
// systemd to start it again, and the start again must know the senders
// saved in its working directory.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "monitor_fixture.h"

static const std::string DEVICE = "/dev/serial/by-id/usb-Example_Receiver_0123456789-if00-port0";

// What systemd makes of ExecStart=/bin/sh -c "...": the lines joined where
// one ends in a backslash; the part in double quotes with the escapes of a
// double quote and a backslash undone, and $$ and %% made single. Any other
// escape fails the test: these are all of systemd's rules that the unit may
// need.
static std::string shell_command(const std::string &unit) {
    std::string joined = replace_all(unit, "\\\n", " ");
    static const std::string HEAD = "\nExecStart=/bin/sh -c \"";
    size_t at = joined.find(HEAD);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no ExecStart=/bin/sh -c \"...\"";
        return "";
    }
    std::string command;
    for (size_t i = at + HEAD.size(); i < joined.size() && joined[i] != '"'; i++) {
        if (joined[i] == '\\') {
            i++;
            if (joined[i] != '"' && joined[i] != '\\') ADD_FAILURE() << "escape \\" << joined[i];
        }
        command += joined[i];
    }
    return replace_all(replace_all(command, "$$", "$"), "%%", "%");
}

// The unit's pipeline is the run of the monitor's fixture.
class AlertsUnit : public MonitorTest {
  protected:
    // A logger in place of the system's, which notes its arguments one a
    // line.
    std::string fake_logger() {
        std::string bin = dir + "/bin";
        mkdir(bin.c_str(), 0755);
        std::ofstream(bin + "/logger")
            << "#!/bin/sh\nfor word; do printf '%s\\n' \"$word\"; done >>'" << dir << "/logged'\n";
        chmod((bin + "/logger").c_str(), 0755);
        return bin;
    }

    // One that then holds, with a process of its own that stays until it
    // is killed; its id is in the file held.
    std::string holding_logger() {
        std::string bin = fake_logger();
        std::ofstream(bin + "/logger", std::ios::app)
            << "sleep 1000 & echo $! > '" << dir << "/held'\nwait\n";
        return bin;
    }

    // The unit's pipeline with the programs of this build on the test's
    // terminal, and the logger of bin.
    void start_unit(std::string command, const std::string &bin) {
        command = replace_all(command, DEVICE, pty.path);
        command = replace_all(command, "/usr/bin/", directory_of(QUELLBEAM_BINARY) + "/");
        std::string path = bin + ":" + getenv("PATH");
        run = start_program("/bin/sh", {"-c", command}, dir, {"PATH=" + path, "TZ=UTC"});
    }

    // The receiver goes away: the monitor ends, and with its output the
    // table of both senders of the tests goes out; then the shell ends, all
    // with status 0.
    void receiver_goes_away() {
        close_master(pty);
        ASSERT_TRUE(wait_exit(run, 10000));
        EXPECT_EQ(exit_status_of(run), 0) << run.output << run.errors;
        EXPECT_EQ(run.errors, "");
        EXPECT_NE(run.output.find("\n81020304 "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\n81020305 "), std::string::npos) << run.output;
    }

    std::vector<std::string> logged_words() {
        std::istringstream logged(read_file(dir + "/logged"));
        std::vector<std::string> words;
        for (std::string word; std::getline(logged, word);)
            words.push_back(word);
        return words;
    }
};

// A sender with 2100 mV, below the default of -low, and one with a good
// battery: only the first gets an alert, which reaches the journal's logger
// as its five words.
TEST_F(AlertsUnit, LowBatteryAlertComesThroughTheQuoting) {
    std::string unit = read_file(QUELLBEAM_ALERTS_UNIT);
    std::string command = shell_command(unit);
    ASSERT_NE(command.find(DEVICE), std::string::npos) << command;
    start_unit(command, fake_logger());
    ASSERT_TRUE(wait_configured(pty)) << run.output << run.errors;
    send(pty, ":" + packet_of(0x78, 0x81020304, 0x1234, 2100) +
                  "\r\n:" + packet_of(0x78, 0x81020305, 0x1234, 3000) + "\r\n");
    ASSERT_TRUE(read_until(run, ") = 0\n", 10000)) << run.output << run.errors;
    std::vector<std::string> words = logged_words();
    ASSERT_EQ(words.size(), 5u) << read_file(dir + "/logged");
    EXPECT_EQ(words[0] + " " + words[1] + " " + words[2] + " " + words[3],
              "-p user.warning -t quellbeam-alerts");
    static const std::regex MESSAGE("low: sender 81020304, quiet for 0 s, 2100 mV, -56 dBm, "
                                    "last at \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d");
    EXPECT_TRUE(std::regex_match(words[4], MESSAGE)) << words[4];

    ASSERT_NO_FATAL_FAILURE(receiver_goes_away());
    EXPECT_EQ(logged_words(), words) << "another alert";

    // systemd starts the unit again in the same working directory, which
    // holds the senders saved at the end: before any packet, both are known,
    // and the end of the input with no packet shows them again, with no
    // alert.
    ASSERT_NE(read_file(dir + "/senders.state").find("81020304"), std::string::npos);
    renew();
    start_unit(command, fake_logger());
    ASSERT_TRUE(wait_configured(pty)) << run.output << run.errors;
    ASSERT_NO_FATAL_FAILURE(receiver_goes_away());
    EXPECT_EQ(logged_words(), words) << "an alert after the restart";
    // The README shows the command as the unit has it.
    size_t start = unit.find("\nExecStart="), end = unit.find("'\"\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string lines = unit.substr(start, end + 2 - start);
    EXPECT_NE(read_file(QUELLBEAM_README).find(lines), std::string::npos) << lines;
    std::cout << "alerts unit: " << words[4] << "\n";
}

// systemctl stop (SIGTERM) or Ctrl-C while an alert's command runs: the
// command ends with all that it started, quellbeam-senders prints the table
// of the senders so far and ends by that signal, and no other command runs.
TEST_F(AlertsUnit, StopSignalDuringAnAlertEndsItThenTheTable) {
    std::string command = shell_command(read_file(QUELLBEAM_ALERTS_UNIT));
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        renew();
        (void)unlink((dir + "/held").c_str());
        (void)unlink((dir + "/logged").c_str());
        // A start of its own: the senders saved by the run before would
        // already be low, with no alert to wait for.
        (void)unlink((dir + "/senders.state").c_str());
        start_unit(command, holding_logger());
        ASSERT_TRUE(wait_configured(pty)) << run.output << run.errors;
        // Two low senders: the second alert would come after the first.
        send(pty, ":" + packet_of(0x78, 0x81020304, 0x1234, 2100) +
                      "\r\n:" + packet_of(0x78, 0x81020305, 0x1234, 2100) + "\r\n");
        pid_t held = pid_in(dir + "/held");
        ASSERT_GT(held, 0) << run.output << run.errors;
        pid_t senders = child_named(run.pid, "quellbeam-senders");
        ASSERT_GT(senders, 0);
        ASSERT_EQ(kill(senders, signal), 0);
        ASSERT_TRUE(read_until(run, "\nlines ", 10000)) << run.output << run.errors;
        EXPECT_TRUE(wait_until([&] { return process_gone(held); })) << "the command outlived it";
        // The receiver goes away: the monitor ends, and the shell with the
        // status of quellbeam-senders, the last of its pipeline.
        close_master(pty);
        ASSERT_TRUE(wait_exit(run, 10000));
        EXPECT_EQ(exit_status_of(run), 128 + signal) << run.output << run.errors;
        // The shell may say how its pipeline ended; the programs say nothing.
        EXPECT_EQ(run.errors.find("quellbeam"), std::string::npos) << run.errors;
        EXPECT_NE(run.output.find("\") = " + std::to_string(128 + signal) + "\n"),
                  std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("\n81020304 "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\n81020305 "), std::string::npos) << run.output;
        EXPECT_EQ(logged_words().size(), 5u) << "another alert ran";
    }
}
