// quellbeam-senders.exe -state under Wine: the senders saved at the end of
// standard input into a file that replaces the one before whole, and a start
// again on that file in which a sender that fell silent while the program was
// away is reported at once, once, with the seconds since its last packet.
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "wine_record.h"

// How long a wait for a Wine program may take on a loaded machine; the waits
// end as soon as what they wait for holds.
enum { WINE_STATE_MS = 30000 };

// quellbeam-senders.exe in dir with args, its standard input a pipe.
static RUN_T start_senders(const std::string &dir, const std::vector<std::string> &args) {
    std::vector<std::string> command{"wine", QUELLBEAM_SENDERS_EXE};
    command.insert(command.end(), args.begin(), args.end());
    return start_program("/usr/bin/env", command, dir, {}, true);
}

// The commands that a run printed as system("echo EVENT RID AGE") = 0.
static std::vector<std::smatch> commands_in(const std::string &output) {
    static const std::regex COMMAND(R"re(system\("echo (\w+) (\w+) (\d+)"\) = 0)re");
    std::vector<std::smatch> commands;
    for (std::sregex_iterator it(output.begin(), output.end(), COMMAND), end; it != end; ++it)
        commands.push_back(*it);
    return commands;
}

TEST(SendersState, ASenderThatFellSilentMeanwhileIsReportedOnceAtTheStart) {
    std::string dir = scratch_dir();
    std::string state = dir + "/senders.state";
    const std::string COMMAND = "echo ${EVENT} ${RID} ${AGE}";
    // Heard 70 s ago: within the first run's limit, beyond the second's.
    time_t heard = time(NULL) - 70;
    RUN_T first = start_senders(dir, {"-state", state, "-silent", "3600", "-shell", COMMAND});
    std::string record = decode_record_at(heard);
    ASSERT_EQ(write(first.in, record.data(), record.size()), (ssize_t)record.size());
    close_input(first);
    ASSERT_TRUE(wait_exit(first, WINE_STATE_MS)) << first.output << first.errors;
    EXPECT_EQ(exit_status(first), 0) << first.errors;
    EXPECT_EQ(first.errors, "");
    EXPECT_EQ(commands_in(first.output).size(), 0u) << first.output;
    ASSERT_NE(read_file(state).find("81020307"), std::string::npos) << read_file(state);

    // The start again, on the same state and with no packet: the sender is
    // silent within a second, its command runs with its true age.
    RUN_T second = start_senders(dir, {"-state", state, "-silent", "60", "-shell", COMMAND});
    ASSERT_TRUE(read_until(second, "system(\"echo silent 81020307 ", WINE_STATE_MS))
        << second.output << second.errors;
    ASSERT_TRUE(read_until(second, "\") = 0", WINE_STATE_MS)) << second.output;
    time_t most = time(NULL) - heard;
    close_input(second);
    ASSERT_TRUE(wait_exit(second, WINE_STATE_MS)) << second.output << second.errors;
    EXPECT_EQ(exit_status(second), 0) << second.errors;
    EXPECT_EQ(second.errors, "");
    std::vector<std::smatch> commands = commands_in(second.output);
    ASSERT_EQ(commands.size(), 1u) << second.output;
    EXPECT_EQ(commands[0][1].str(), "silent");
    EXPECT_EQ(commands[0][2].str(), "81020307");
    long age = std::stol(commands[0][3].str());
    EXPECT_GE(age, 70) << second.output;
    EXPECT_LE(age, (long)most) << second.output;
    // The command's own echo, under cmd, and the table with the sender.
    EXPECT_NE(second.output.find("silent 81020307 " + commands[0][3].str() + "\r\n"),
              std::string::npos)
        << second.output;
    EXPECT_NE(second.output.find("\r\n81020307 "), std::string::npos) << second.output;
    // Each save took the place of the one before and left nothing beside it.
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"quellbeam.txt", "senders.state"}));
    stop(first);
    stop(second);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
