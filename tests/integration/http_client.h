// Clients of the tests' own for the real quellbeam-senders -http, over
// loopback sockets: a connection, from 127.0.0.1 or from another address
// of the loopback, a request sent whole and its answer, a stream of
// /events, packets on its input, and a fixture that starts the program
// with -json and -http.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

struct ANSWER_T {
    int status = 0;
    std::string head, body;
};

// connect_to  - a connection to port, -1 when none; receive_buffer: the
//               socket's, when it is not 0; from: the client's address,
//               127.0.0.1 when NULL
// read_from   - reads s until the server closes it or until the text holds
//               needle (empty: until the close); false on time-out
// ask_raw     - the request as it is written, sent whole; the answer once
//               the server closes the connection (status 0 without one)
// ask         - a request of method and target with Host: 127.0.0.1 and
//               headers, each with its line end
// serving     - whether port takes connections, waited for
// open_stream - /events opened, as HTTP/1.0 asks it: the events come as
//               they are, without the chunks of HTTP/1.1 between them
int connect_to(int port, int receive_buffer = 0, const char *from = NULL);
bool read_from(int s, std::string &text, const std::string &needle, int timeout_ms = 5000);
ANSWER_T ask_raw(int port, const std::string &request, int timeout_ms = 5000);
ANSWER_T ask(int port, const std::string &method, const std::string &target,
             const std::string &headers = "");
bool serving(int port);
int open_stream(int port, int receive_buffer = 0);
// put        - text on the program's standard input
// packet_now - the monitor's line of a packet heard now
void put(RUN_T &run, const std::string &text);
std::string packet_now(uint32_t rid, uint16_t tms, uint16_t pwr = 3000);

// The program in a scratch directory, on a free port of 127.0.0.1.
class SendersHttpFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    void start_server(std::vector<std::string> args);
    std::string dir;
    int port = 0;
    RUN_T run;
};
