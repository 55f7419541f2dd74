// quellbeam-senders.exe -senders-file under Wine: a faulty file is said with
// its line and the program does not start; a change of the file, seen by
// its time and size since Windows has no SIGHUP, is taken at the next tick
// without a restart.
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "wine_record.h"

enum { WINE_RULES_MS = 30000 };

static RUN_T start_senders(const std::string &dir, const std::vector<std::string> &args) {
    std::vector<std::string> command{"wine", QUELLBEAM_SENDERS_EXE};
    command.insert(command.end(), args.begin(), args.end());
    return start_program("/usr/bin/env", command, dir, {}, true);
}

// The file written anew under another name and moved over the old one, as
// an editor saves it, so that the program never reads half of it.
static void write_rules(const std::string &dir, const std::string &text) {
    std::ofstream(dir + "/senders.new", std::ios::binary) << text;
    ASSERT_EQ(rename((dir + "/senders.new").c_str(), (dir + "/senders.toml").c_str()), 0);
}

TEST(SendersRules, AFaultyFileIsSaidWithItsLine) {
    std::string dir = scratch_dir();
    write_rules(dir, "[81020307]\nname = \"Cellar\"\nnmae = \"Cellar\"\n");
    RUN_T run = start_senders(dir, {"-senders-file", "senders.toml"});
    close_input(run);
    ASSERT_TRUE(wait_exit(run, WINE_RULES_MS)) << run.errors;
    EXPECT_EQ(exit_status(run), 2);
    EXPECT_EQ(run.errors, "quellbeam-senders: senders.toml:3: no such field: nmae\r\n");
    EXPECT_EQ(run.output, "");
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

TEST(SendersRules, AChangeOfTheFileIsTakenWithoutARestart) {
    std::string dir = scratch_dir();
    write_rules(dir, "[81020307]\nlow = 0\n");
    RUN_T run = start_senders(dir, {"-senders-file", "senders.toml", "-shell",
                                    "echo ${EVENT} ${RID}", "-state", "state"});
    std::string record = decode_record_at(time(NULL));
    ASSERT_EQ(write(run.in, record.data(), record.size()), (ssize_t)record.size());
    // Taken, and the file looked at since: the sender is in the state saved.
    for (int waited = 0; read_file(dir + "/state").find("81020307") == std::string::npos;
         waited += 100) {
        ASSERT_LT(waited, WINE_RULES_MS) << run.errors;
        usleep(100 * 1000);
    }
    // Every battery is below this sender's new limit.
    write_rules(dir, "[81020307]\nlow = 65535\n");
    ASSERT_TRUE(read_until(run, "system(\"echo low 81020307\") = 0", WINE_RULES_MS))
        << run.output << run.errors;
    close_input(run);
    ASSERT_TRUE(wait_exit(run, WINE_RULES_MS)) << run.errors;
    EXPECT_EQ(exit_status(run), 0) << run.errors;
    EXPECT_NE(run.errors.find("quellbeam-senders: the senders file was read again (senders: 1)"),
              std::string::npos)
        << run.errors;
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
