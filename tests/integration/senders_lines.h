// Lines for quellbeam-senders as the monitor prints them, made by the tests
// from packets of their own, and its JSON lines read back. The tests run
// the program with TZ=UTC, so that a stamp is the time in UTC.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "harness.h"

extern const std::vector<std::string> UTC; // the environment of the program

// What a test packet varies; the other bytes are those of the manual page's.
struct TEST_PACKET_T {
    uint32_t rid;
    uint16_t tms;
    uint8_t lqi;
    uint16_t pwr;
    uint8_t di = 0x01;
    uint8_t ad1 = 0x10; // the upper 8 bits of the reading, its low bits 0
};

// hex_text    - the 48 digits of a packet
// stamp_of    - "YYYY-MM-DD HH:MM:SS" of seconds since 1970, in UTC
// iso_of      - the same as quellbeam-decode writes it in UTC
// echo_of     - the monitor's echo line of a packet, with its line end
// dbm_of      - the dBm that the monitor shows for an LQI
// json_fields - the fields of a flat JSON object: name to its value as
//               written, strings without their quotes
// lines_of    - the lines of a program's output, without their line ends
// short_of    - "5 Jan 06:10" of seconds since 1970, in UTC: a since of the
//               table and the live view
// verdict_of  - the state of a sender's JSON fields with the flags that it
//               does not say: "silent, low", "low, weak link"
std::string hex_text(const TEST_PACKET_T &p);
std::string stamp_of(int64_t time);
std::string iso_of(int64_t time);
std::string echo_of(int64_t time, const TEST_PACKET_T &p);
int dbm_of(int lqi);
std::map<std::string, std::string> json_fields(const std::string &line);
std::vector<std::string> lines_of(const std::string &text);
std::string short_of(int64_t time);
std::string verdict_of(const std::map<std::string, std::string> &fields);
// report_without_clock - a report without the lines that the clock makes:
//               when it was made, and how long before that its capture
//               ends; two runs a second apart make the same report but for
//               those
std::string report_without_clock(const std::string &report);
