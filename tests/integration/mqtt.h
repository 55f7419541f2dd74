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
// publish_until - as probe, with payload, with QoS 1
// follow_all   - a subscriber in cwd to quellbeam/# and homeassistant/# into
//                follower, each message a line "%r\t%t\t%p" (retained,
//                topic, payload); true once it is subscribed
// echo_of      - the monitor's echo of a packet of sender rid with TMS tms and
//                PWR mv, seconds_ago before now, stamped in UTC
// low_record   - the JSON record of a packet of sender rid heard now, with a
//                low battery (2100 mV), as quellbeam-decode writes it in UTC,
//                without its line end
BROKER_T start_broker(const std::string &dir, const BROKER_SETTINGS_T &settings = {});
RUN_T start_tied(const std::vector<std::string> &args, const std::string &cwd);
bool probe(const BROKER_T &broker, const std::string &topic,
           const std::function<bool(int timeout_ms)> &arrived);
bool publish_until(const BROKER_T &broker, const std::string &topic, const std::string &payload,
                   const std::function<bool(int timeout_ms)> &arrived);
bool follow_all(const BROKER_T &broker, const std::string &cwd, RUN_T &follower);
std::string echo_of(uint32_t rid, unsigned tms, unsigned mv, int seconds_ago);
std::string low_record(uint32_t rid);
