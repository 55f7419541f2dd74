// libmicrohttpd built into a Windows program, under Wine, in the prefix of
// the Wine tests: http_probe.exe, a Windows program of the tests, serves from
// a select() loop of its own. A client on Linux holds more connections open
// at once than a default Winsock fd_set holds, gets an answer on every one,
// twice, and then has the probe end cleanly with a request for /stop.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "harness.h"

// How long a wait for a Wine program may take on a loaded machine; the waits
// end as soon as what they wait for holds.
enum { WINE_HTTP_MS = 30000 };

// More than the 64 sockets of a Winsock fd_set of the default size.
enum { CONNECTIONS = 100 };

static const std::string REQUEST = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
static const std::string STOP_REQUEST =
    "GET /stop HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
// The probe's fixed text after the answer's head: an answer is whole once it
// ends so, as the client sends one request at a time.
static const std::string ANSWER_END = "\r\n\r\nquellbeam http_probe\n";

static long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

static int connect_to(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, (struct sockaddr *)&address, sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

static bool send_all(int fd, const std::string &text) {
    return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == (ssize_t)text.size();
}

static bool ends_with(const std::string &text, const std::string &end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Reads every connection until its text ends with end, or the connection
// has closed; the texts, one per connection, once all are done or the time
// is up.
static std::vector<std::string> read_all(const std::vector<int> &fds, const std::string &end) {
    std::vector<std::string> texts(fds.size());
    std::vector<bool> done(fds.size(), false);
    long long deadline = now_ms() + WINE_HTTP_MS;
    for (;;) {
        std::vector<struct pollfd> waiting;
        std::vector<size_t> which;
        for (size_t i = 0; i < fds.size(); i++) {
            if (done[i]) continue;
            waiting.push_back({fds[i], POLLIN, 0});
            which.push_back(i);
        }
        long long left = deadline - now_ms();
        if (waiting.empty() || left <= 0) return texts;
        if (poll(waiting.data(), waiting.size(), (int)left) < 0) return texts;
        for (size_t k = 0; k < waiting.size(); k++) {
            if (!waiting[k].revents) continue;
            size_t i = which[k];
            char chunk[4096];
            ssize_t got = recv(fds[i], chunk, sizeof chunk, 0);
            if (got > 0) texts[i].append(chunk, (size_t)got);
            done[i] = got <= 0 || ends_with(texts[i], end);
        }
    }
}

class WineHttp : public ::testing::Test {
  protected:
    std::string dir;
    RUN_T probe_run;
    std::vector<int> fds; // closed at the test's end

    void SetUp() override {
        dir = scratch_dir();
    }

    void TearDown() override {
        for (int fd : fds)
            close(fd);
        stop(probe_run);
        (void)!system(("rm -rf '" + dir + "'").c_str());
    }

    // http_probe.exe, started; its port once it listens, 0 if it does not.
    int start_probe() {
        probe_run = start_program("/usr/bin/env", {"wine", QUELLBEAM_HTTP_PROBE_EXE}, dir);
        if (!read_until(probe_run, "\r\n", WINE_HTTP_MS)) return 0;
        int port = 0;
        return sscanf(probe_run.output.c_str(), "listening %d", &port) == 1 ? port : 0;
    }

    // A request on every connection, and how many of them got the probe's
    // whole answer.
    int answered(const std::vector<int> &connections) {
        for (int fd : connections)
            if (!send_all(fd, REQUEST)) return 0;
        int count = 0;
        for (const std::string &text : read_all(connections, ANSWER_END))
            count += text.rfind("HTTP/1.1 200 OK\r\n", 0) == 0 && ends_with(text, ANSWER_END);
        return count;
    }
};

// Every connection is still open at the probe when the second round comes,
// so it served all of them at once.
TEST_F(WineHttp, ServesMoreConnectionsAtOnceThanADefaultFdSetHolds) {
    int port = start_probe();
    ASSERT_NE(port, 0) << probe_run.output << probe_run.errors;
    for (int i = 0; i < CONNECTIONS; i++) {
        fds.push_back(connect_to(port));
        ASSERT_GE(fds.back(), 0) << "connection " << i;
    }
    EXPECT_EQ(answered(fds), CONNECTIONS) << probe_run.errors;
    EXPECT_EQ(answered(fds), CONNECTIONS) << probe_run.errors;

    // The request for /stop is answered whole, and then the probe closes the
    // other connections and ends as a program should.
    int stopper = connect_to(port);
    ASSERT_GE(stopper, 0);
    fds.push_back(stopper);
    ASSERT_TRUE(send_all(stopper, STOP_REQUEST));
    std::string stopping = read_all({stopper}, "\r\n\r\nstopping\n")[0];
    EXPECT_TRUE(ends_with(stopping, "\r\n\r\nstopping\n")) << stopping;
    ASSERT_TRUE(wait_exit(probe_run, WINE_HTTP_MS));
    EXPECT_EQ(exit_status(probe_run), 0);
    EXPECT_EQ(probe_run.errors, "");
}
