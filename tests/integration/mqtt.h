// A real MQTT broker (mosquitto) for the tests of what the programs publish:
// on a free port of 127.0.0.1, with a configuration in the test's scratch
// directory, and probes that tell when a subscriber takes messages.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "harness.h"

struct BROKER_T {
    RUN_T run;
    int port = 0; // 0 when it did not start
};

// The payload of the probes, which are no record of the decoder's.
inline const std::string PROBE = "probe";

// start_broker - mosquitto with its configuration in dir; a port taken
//                meanwhile by another program gets the next try. stop(run)
//                ends it. With a password, only the user LOGIN_USER with it
//                may log in
// restart_broker - starts a stopped broker again on its port
// publish_until - as probe, with payload
// echo_of      - the monitor's echo of a packet of sender rid with TMS tms and
//                PWR mv, seconds_ago before now, stamped in UTC
// low_record   - the JSON record of a packet of sender rid heard now, with a
//                low battery (2100 mV), as quellbeam-decode writes it in UTC,
//                without its line end
// start_tied   - a program in cwd that dies with the test, however the test
//                ends
// probe        - publishes PROBE to topic until arrived(timeout_ms), which
//                waits up to timeout_ms for one, says a subscriber got it;
//                false when none came after many
inline const std::string LOGIN_USER = "quellbeam";
BROKER_T start_broker(const std::string &dir, const std::string &password = "");
bool restart_broker(BROKER_T &broker, const std::string &dir);
std::string echo_of(uint32_t rid, unsigned tms, unsigned mv, int seconds_ago);
std::string low_record(uint32_t rid);
bool publish_until(const BROKER_T &broker, const std::string &topic, const std::string &payload,
                   const std::function<bool(int timeout_ms)> &arrived);
RUN_T start_tied(const std::vector<std::string> &args, const std::string &cwd);
bool probe(const BROKER_T &broker, const std::string &topic,
           const std::function<bool(int timeout_ms)> &arrived);
