// A sender that sends four packets a second apart, then nothing for longer
// than a minute, as the receiver simulator sends it, through the monitor
// into quellbeam-senders -shell: its transmissions are its rhythm, so no
// command says silent or back between its bursts, and its interval is the
// bursts' period.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "harness.h"
#include "mqtt.h"

TEST(SendersBurst, ABurstySenderIsNeitherSilentNorBackBetweenItsBursts) {
    std::string dir = scratch_dir();
    std::string link = dir + "/rx";
    // 3 s of packets, then 63 s: more than a minute, the least silence.
    RUN_T sim = start_tied({QUELLBEAM_SIM_BINARY, "-link", link, "-senders", "1", "-packets", "4",
                            "-gap", "1000", "-pause", "63000", "-bursts", "3"},
                           dir);
    ASSERT_TRUE(read_until(sim, "waiting for a reader\n")) << sim.output;
    std::string path = directory_of(QUELLBEAM_BINARY) + ":" + getenv("PATH");
    RUN_T pipeline = start_program(
        "/bin/sh",
        {"-c", "quellbeam " + link + " | quellbeam-senders -json -shell 'echo \"event ${EVENT}\"'"},
        dir, {"PATH=" + path, "TZ=UTC"});
    ASSERT_TRUE(wait_exit(sim, 200000)) << sim.output;
    ASSERT_TRUE(wait_exit(pipeline, 20000)) << pipeline.output << pipeline.errors;
    EXPECT_EQ(pipeline.output.find("event "), std::string::npos) << pipeline.output;
    std::string sender = pipeline.output.substr(0, pipeline.output.find('\n'));
    EXPECT_EQ(json_text(sender, "packets"), "12") << sender;
    double interval = atof(json_text(sender, "interval_s").c_str());
    EXPECT_GE(interval, 65) << sender;
    EXPECT_LE(interval, 67) << sender;
    stop(sim);
    stop(pipeline);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
