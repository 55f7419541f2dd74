// A real MQTT broker (mosquitto) for the tests of what the programs publish:
// on a free port of 127.0.0.1, with a configuration in the test's scratch
// directory, and probes that tell when a subscriber takes messages.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "harness.h"

struct BROKER_T {
    RUN_T run;
    int port = 0;   // 0 when it did not start
    std::string ca; // with TLS: the path of the CA's certificate
};

// What a broker takes besides the plain anonymous listener.
struct BROKER_SETTINGS_T {
    int port = 0;         // 0 for a free one; else this one, as after a restart
    std::string user;     // not empty: the only login taken, by a password file
    std::string password; //
    bool tls = false;     // TLS only, with a certificate for 127.0.0.1 of a CA made in dir
};

// The payload of the probes, which are no record of the decoder's.
inline const std::string PROBE = "probe";

// start_broker - mosquitto with its configuration in dir; a free port taken
//                meanwhile by another program gets the next try. stop(run)
//                ends it
// start_tied   - a program in cwd that dies with the test, however the test
//                ends
// probe        - publishes PROBE to topic until arrived(timeout_ms), which
//                waits up to timeout_ms for one, says a subscriber got it;
//                false when none came after many
BROKER_T start_broker(const std::string &dir, const BROKER_SETTINGS_T &settings = {});
RUN_T start_tied(const std::vector<std::string> &args, const std::string &cwd);
bool probe(const BROKER_T &broker, const std::string &topic,
           const std::function<bool(int timeout_ms)> &arrived);
