/*
 * Gives each test a mosquitto of its own: SetUp starts it in a scratch directory, and subscribe
 * and start_exe add their programs to runs, which TearDown stops before the broker and the
 * directory. Callers keep references into runs, which appending to a deque leaves valid.
 */
#include "wine_mqtt.h"

#include <stdlib.h>

void WineBroker::SetUp() {
    dir = scratch_dir();
    broker = start_broker(dir);
    // A failure here skips the test's body, but TearDown still runs.
    ASSERT_NE(broker.port, 0) << "mosquitto did not start";
}

void WineBroker::TearDown() {
    for (RUN_T &run : runs)
        stop(run);
    stop(broker.run);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}

std::string WineBroker::url() const {
    return "mqtt://127.0.0.1:" + std::to_string(broker.port);
}

RUN_T &WineBroker::subscribe(const std::string &topic, const std::string &probe_topic) {
    runs.push_back(start_tied({"/usr/bin/mosquitto_sub", "-h", "127.0.0.1", "-p",
                               std::to_string(broker.port), "-t", topic, "-v"},
                              dir));
    RUN_T &subscriber = runs.back();
    // The probe must come back through the subscriber, so a message published after the return is
    // not missed.
    bool taking = probe(broker, probe_topic, [&](int timeout_ms) {
        return read_until(subscriber, probe_topic + " " + PROBE + "\n", timeout_ms);
    });
    EXPECT_TRUE(taking) << "mosquitto_sub took no message of " << topic;
    return subscriber;
}

RUN_T &WineBroker::start_exe(const std::string &exe, const std::vector<std::string> &args,
                             const std::vector<std::string> &env) {
    std::vector<std::string> command{"wine", exe};
    command.insert(command.end(), args.begin(), args.end());
    runs.push_back(start_program("/usr/bin/env", command, dir, env, true));
    return runs.back();
}
