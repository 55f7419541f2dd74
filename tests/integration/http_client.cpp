// Clients of the tests' own for quellbeam-senders -http (http_client.h).
#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "senders_lines.h"

// One sockaddr_in serves both ends: with from, it is bound first as the client's address, then
// overwritten with the server's port and loopback address. The socket is closed on both failing
// paths, so a caller that gets -1 has nothing to close.
int connect_to(int port, int receive_buffer, const char *from) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connect, as TCP settles its window scale in the handshake and a later size could
    // not change that.
    if (receive_buffer)
        (void)setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    if (from) {
        (void)inet_pton(AF_INET, from, &address.sin_addr);
        // The port is still 0 here, so the kernel picks the client's port.
        if (bind(s, (sockaddr *)&address, sizeof address) != 0) {
            close(s);
            return -1;
        }
    }
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, (sockaddr *)&address, sizeof address) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// timeout_ms limits each wait for more bytes, not the whole read. The text is searched before the
// first wait, so a needle it already holds returns true without touching the socket.
bool read_from(int s, std::string &text, const std::string &needle, int timeout_ms) {
    char buffer[65536];
    for (;;) {
        if (!needle.empty() && text.find(needle) != std::string::npos) return true;
        struct pollfd in = {s, POLLIN, 0};
        if (poll(&in, 1, timeout_ms) <= 0) return false;
        ssize_t got = read(s, buffer, sizeof buffer);
        if (got <= 0) return needle.empty();
        text.append(buffer, (size_t)got);
    }
}

ANSWER_T ask_raw(int port, const std::string &request, int timeout_ms) {
    ANSWER_T answer;
    int s = connect_to(port);
    if (s < 0) return answer;
    if (write(s, request.data(), request.size()) != (ssize_t)request.size()) {
        close(s);
        return answer;
    }
    std::string text;
    (void)read_from(s, text, "", timeout_ms); // what came, if it is cut
    close(s);
    size_t end = text.find("\r\n\r\n");
    // Without an empty line end is npos, and all that came counts as the head.
    answer.head = text.substr(0, end);
    answer.body = end == std::string::npos ? "" : text.substr(end + 4);
    // The prefix is 9 characters long, so "HTTP/1.1 404 Not Found" gives 404; any other start
    // leaves the status at 0.
    if (text.compare(0, 9, "HTTP/1.1 ") == 0) answer.status = atoi(text.c_str() + 9);
    return answer;
}

ANSWER_T ask(int port, const std::string &method, const std::string &target,
             const std::string &headers) {
    // Connection: close makes the server end the connection, which is what ask_raw reads up to.
    return ask_raw(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers +
                             "Connection: close\r\n\r\n");
}

bool serving(int port) {
    return wait_until([&] {
        int s = connect_to(port);
        if (s >= 0) close(s);
        return s >= 0;
    });
}

int open_stream(int port, int receive_buffer) {
    int s = connect_to(port, receive_buffer);
    std::string request = "GET /events HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (s < 0 || write(s, request.data(), request.size()) != (ssize_t)request.size()) return -1;
    return s;
}

void put(RUN_T &run, const std::string &text) {
    ASSERT_EQ(write(run.in, text.data(), text.size()), (ssize_t)text.size());
}

std::string packet_now(uint32_t rid, uint16_t tms, uint16_t pwr) {
    return echo_of(time(NULL), {rid, tms, 0x80, pwr});
}

void SendersHttpFixture::SetUp() {
    dir = scratch_dir();
    port = free_port();
}

void SendersHttpFixture::TearDown() {
    if (run.pid > 0 && run.status < 0) stop(run);
    (void)system(("rm -rf " + dir).c_str());
}

void SendersHttpFixture::start_server(std::vector<std::string> args) {
    args.insert(args.begin(), {"-json", "-http", "127.0.0.1:" + std::to_string(port)});
    run = start_program(QUELLBEAM_SENDERS_BINARY, args, dir, UTC, true);
    // Requests sent before the port takes connections would fail, so the start is waited for here.
    ASSERT_TRUE(serving(port)) << run.errors;
}
