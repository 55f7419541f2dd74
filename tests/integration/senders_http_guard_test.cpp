// quellbeam-senders -http against hostile clients, the real binary asked
// over loopback sockets: clients that send their request a byte at a time,
// web pages of other names that resolve to this machine, and guesses of the
// token.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "http_client.h"
#include "senders_lines.h"

namespace {

using SendersHttpGuard = SendersHttpFixture;

const std::string TOKEN = "a-secret-of-24-bytes-yes";

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whether the server has closed s, or answered (*answered), within
// timeout_ms.
bool heard_back(int s, int timeout_ms, bool *answered) {
    struct pollfd in = {s, POLLIN, 0};
    char byte;
    if (poll(&in, 1, timeout_ms) != 1) return false;
    *answered = recv(s, &byte, 1, MSG_DONTWAIT) > 0;
    return true;
}

// Two hundred clients from 127.0.0.2 that have sent a byte of their
// request hold no more than their address's share: the holder of the
// token, from 127.0.0.1, is answered at once.
TEST_F(SendersHttpGuard, SlowClientsLockNoOneOut) {
    std::ofstream(dir + "/token") << TOKEN << "\n";
    start_server({"-http-token", dir + "/token"});
    std::vector<int> slow;
    for (int i = 0; i < 200; i++) {
        int s = connect_to(port, 0, "127.0.0.2");
        if (s >= 0 && write(s, "G", 1) == 1) slow.push_back(s);
    }
    ASSERT_EQ(slow.size(), 200u);
    int64_t asked = now_ms();
    ANSWER_T answer =
        ask_raw(port,
                "GET /senders.json HTTP/1.1\r\nHost: quellbeam.example\r\nAuthorization: Bearer " +
                    TOKEN + "\r\nConnection: close\r\n\r\n",
                2000);
    EXPECT_EQ(answer.status, 200) << answer.head;
    EXPECT_LT(now_ms() - asked, 2000);
    for (int s : slow)
        close(s);
}

// A request's head sent a byte at a time: the library's idle time-out
// restarts with every byte, the deadline does not. A stream opened before
// goes on past it.
TEST_F(SendersHttpGuard, AHeadDribbledIsCutAtItsDeadline) {
    start_server({});
    int stream = open_stream(port);
    std::string events;
    put(run, packet_now(0x81020304, 1));
    ASSERT_TRUE(read_from(stream, events, "\"81020304\"")) << events;
    std::string slow = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"; // a head that never ends
    while (slow.size() < 60)
        slow += "X-Slow: 1\r\n";
    int s = connect_to(port);
    ASSERT_GE(s, 0);
    int64_t start = now_ms(), closed = 0;
    bool answered = false;
    for (size_t sent = 0; sent < slow.size() && !closed; sent++) {
        // Into a connection that may be closed meanwhile.
        (void)send(s, &slow[sent], 1, MSG_NOSIGNAL);
        if (heard_back(s, 500, &answered)) closed = now_ms();
    }
    close(s);
    ASSERT_NE(closed, 0) << "never closed";
    EXPECT_FALSE(answered);
    EXPECT_GE(closed - start, 9000);
    EXPECT_LT(closed - start, 15000);
    put(run, packet_now(0x81020305, 1));
    EXPECT_TRUE(read_from(stream, events, "\"81020305\"")) << events;
    close(stream);
}

// Without the token, a request names this machine's loopback or is
// refused: a web page of another name resolved to 127.0.0.1 reads
// nothing. With the token any name is answered.
TEST_F(SendersHttpGuard, AHostOtherThanTheLoopbackNeedsTheToken) {
    std::string ours = "127.0.0.1:" + std::to_string(port);
    struct {
        std::string host;
        int status;
    } const CASES[] = {
        {"127.0.0.1", 200},
        {ours, 200},
        {"localhost", 200},
        {"LocalHost:8080", 200},
        {"127.8.9.10:80", 200},
        {"quellbeam.example", 421},
        {"quellbeam.example:" + std::to_string(port), 421},
        {"127.0.0.1.quellbeam.example", 421},
        {"localhost.quellbeam.example", 421},
        {"0.0.0.0", 421},
        {"128.0.0.1", 421},
        {"127.0.0.1:x", 421},
        {"127.0.0.1:", 200},
    };
    start_server({});
    for (const auto &c : CASES) {
        ANSWER_T answer = ask_raw(port, "GET /senders.json HTTP/1.1\r\nHost: " + c.host +
                                            "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(answer.status, c.status) << c.host << "\n" << answer.head;
    }
    close_input(run);
    ASSERT_TRUE(wait_exit(run));
    port = free_port();
    std::ofstream(dir + "/token") << TOKEN << "\n";
    start_server({"-http-token", dir + "/token"});
    EXPECT_EQ(ask_raw(port, "GET /senders.json?token=" + TOKEN +
                                " HTTP/1.1\r\nHost: quellbeam.example\r\nConnection: close\r\n\r\n")
                  .status,
              200);
}

// A token that guessing would find is refused at the start, as a missing
// one is; 16 bytes are enough.
TEST_F(SendersHttpGuard, AShortTokenIsRefusedAtTheStart) {
    struct {
        const char *line;
        int status;
    } const CASES[] = {
        {"", 2},
        {"x", 2},
        {"fifteen-bytes-1", 2},
        {"sixteen-bytes-12", 0},
    };
    for (const auto &c : CASES) {
        std::ofstream(dir + "/token") << c.line << "\n";
        RUN_T done = run_with_input(
            QUELLBEAM_SENDERS_BINARY,
            {"-http", "127.0.0.1:" + std::to_string(port), "-http-token", dir + "/token"}, "", UTC);
        EXPECT_EQ(exit_status(done), c.status) << c.line << "\n" << done.errors;
        if (c.status == 2) {
            EXPECT_NE(done.errors.find("16 to 254 bytes"), std::string::npos) << done.errors;
        }
    }
}

// Guesses of the token are said in one line with their count, not one a
// guess; a request that carries no token is no guess.
TEST_F(SendersHttpGuard, WrongTokensAreSaidOnceWithTheirCount) {
    std::ofstream(dir + "/token") << TOKEN << "\n";
    start_server({"-http-token", dir + "/token"});
    for (int i = 0; i < 20; i++)
        ASSERT_EQ(ask(port, "GET", "/senders.json?token=guess-" + std::to_string(i)).status, 401);
    ASSERT_EQ(ask(port, "GET", "/", "Authorization: Bearer guess\r\n").status, 401);
    ASSERT_EQ(ask(port, "GET", "/").status, 401);
    ASSERT_EQ(ask(port, "GET", "/?token=" + TOKEN).status, 200);
    close_input(run);
    ASSERT_TRUE(wait_exit(run));
    const std::string LINE =
        "quellbeam-senders: -http: requests with a wrong token in the last minute: ";
    size_t first = run.errors.find(LINE);
    ASSERT_NE(first, std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.compare(first + LINE.size(), 3, "21\n"), 0) << run.errors;
    EXPECT_EQ(run.errors.find(LINE, first + 1), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("guess"), std::string::npos) << run.errors;
}

} // namespace
