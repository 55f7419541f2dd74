// A real mosquitto on Linux for the Windows programs under Wine, in the
// prefix of the Wine tests: the broker of tests/integration/mqtt.h in a
// scratch directory of the test's own, the URL that a Windows program is
// given for it, a Linux subscriber that is known to take messages, and a
// Windows program started with its standard input a pipe of the test's.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "harness.h"
#include "mqtt.h"

// How long a wait for a Wine program may take on a loaded machine; the waits
// end as soon as what they wait for holds.
enum { WINE_MQTT_MS = 30000 };

class WineBroker : public ::testing::Test {
  protected:
    std::string dir;
    BROKER_T broker;
    std::deque<RUN_T> runs; // ended at the test's end; a deque keeps them in place

    void SetUp() override;
    void TearDown() override;

    // url       - mqtt://127.0.0.1:PORT of the broker
    // subscribe - mosquitto_sub -v of topic (wildcards allowed), returned
    //             once it has taken a probe on probe_topic, which topic
    //             must match; each message is a line "topic payload"
    // start_exe - a Windows program under wine with args, in dir, its
    //             standard input a pipe (run.in) and env entries as
    //             start_program takes them
    std::string url() const;
    RUN_T &subscribe(const std::string &topic, const std::string &probe_topic);
    RUN_T &start_exe(const std::string &exe, const std::vector<std::string> &args,
                     const std::vector<std::string> &env = {});
};
