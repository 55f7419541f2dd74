// quellbeam-senders -http, the real binary on standard input, asked by
// clients of the test's own over loopback sockets: the routes, the token,
// and clients that abuse it (huge headers, a thousand idle connections, a
// stream that is never read).
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "http_client.h"
#include "senders_lines.h"

namespace {

long rss_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return atol(line.c_str() + 6);
    return -1;
}

using SendersHttp = SendersHttpFixture;

TEST_F(SendersHttp, RoutesAnswerGetAndHeadAndRefuseTheRest) {
    start_server({});
    struct {
        const char *method, *path;
        int status;
    } const CASES[] = {
        {"GET", "/", 200},
        {"HEAD", "/", 200},
        {"GET", "/senders.json", 200},
        {"HEAD", "/events", 200},
        {"GET", "/senders.js", 200},
        {"GET", "/senders.css", 200},
        {"POST", "/", 405},
        {"DELETE", "/senders.json", 405},
        {"PUT", "/events", 405},
        {"GET", "/nothing", 404},
        {"GET", "/senders.json/", 404},
    };
    for (const auto &c : CASES) {
        ANSWER_T answer = ask(port, c.method, c.path);
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.path << "\n" << answer.head;
        if (c.status == 405) {
            EXPECT_NE(answer.head.find("\r\nAllow: GET, HEAD"), std::string::npos);
        }
        if (strcmp(c.method, "HEAD") == 0) {
            EXPECT_EQ(answer.body, "") << c.path;
        }
        for (const char *header : {"X-Frame-Options: DENY", "X-Content-Type-Options: nosniff",
                                   "Referrer-Policy: no-referrer", "Cache-Control: no-store",
                                   "Content-Security-Policy: default-src 'none'"})
            if (c.status == 200) {
                EXPECT_NE(answer.head.find(header), std::string::npos) << c.path;
            }
    }
    EXPECT_NE(ask(port, "GET", "/").head.find("frame-ancestors 'none'"), std::string::npos);
}

// The route gives the -json form's bytes at its moment: those of the end,
// once the input has ended, but for the ages, which the end made older.
TEST_F(SendersHttp, SendersJsonIsTheJsonForm) {
    start_server({});
    put(run, packet_now(0x81020304, 1) + packet_now(0x81020305, 1, 2000));
    ANSWER_T answer;
    ASSERT_TRUE(wait_until([&] {
        answer = ask(port, "GET", "/senders.json");
        return lines_of(answer.body).size() == 3;
    }));
    EXPECT_NE(answer.head.find("Content-Type: application/x-ndjson"), std::string::npos);
    close_input(run);
    ASSERT_TRUE(wait_exit(run));
    std::vector<std::string> served = lines_of(answer.body), written = lines_of(run.output);
    ASSERT_EQ(served.size(), written.size()) << run.output;
    for (size_t i = 0; i < served.size(); i++) {
        std::map<std::string, std::string> a = json_fields(served[i]), b = json_fields(written[i]);
        for (const char *changing : {"age_s", "silence_max_s"}) {
            a.erase(changing);
            b.erase(changing);
        }
        EXPECT_EQ(a, b) << served[i] << "\n" << written[i];
    }
}

TEST_F(SendersHttp, TheTokenIsAskedOfEveryRequestForData) {
    std::string token_file = dir + "/token";
    std::ofstream(token_file) << "s3cret-token-of-the-test\n";
    start_server({"-http-token", token_file});
    struct {
        const char *target, *headers;
        int status;
    } const CASES[] = {
        {"/senders.json", "", 401},
        {"/", "", 401},
        {"/events", "", 401},
        {"/nothing", "", 401},
        {"/senders.json", "Authorization: Bearer s3cret-token-of-the-test\r\n", 200},
        {"/senders.json", "Authorization: bearer s3cret-token-of-the-test\r\n", 200},
        {"/senders.json", "Authorization: BEARER  s3cret-token-of-the-test\r\n", 200},
        {"/senders.json", "Authorization: Bearer s3cret-token-of-the-tesT\r\n", 401},
        {"/senders.json", "Authorization: Bearer s3cret-token-of-the-test-longer\r\n", 401},
        {"/senders.json", "Authorization: Bearer s3cret\r\n", 401},
        {"/senders.json", "Authorization: Bearers3cret-token-of-the-test\r\n", 401},
        {"/senders.json", "Authorization: s3cret-token-of-the-test\r\n", 401},
        {"/senders.json?token=s3cret-token-of-the-test", "", 200},
        {"/?token=s3cret-token-of-the-test", "", 200},
        {"/senders.json?token=wrong", "", 401},
        {"/senders.js", "", 200}, // code only, no data
    };
    for (const auto &c : CASES)
        EXPECT_EQ(ask(port, "GET", c.target, c.headers).status, c.status)
            << c.target << " " << c.headers;
    close_input(run);
    ASSERT_TRUE(wait_exit(run));
    EXPECT_EQ(run.errors.find("s3cret"), std::string::npos) << run.errors;
}

TEST_F(SendersHttp, AnAddressBeyondTheLoopbackNeedsTheToken) {
    RUN_T refused = run_with_input(QUELLBEAM_SENDERS_BINARY,
                                   {"-http", "0.0.0.0:" + std::to_string(port)}, "", UTC);
    EXPECT_EQ(exit_status(refused), 2);
    EXPECT_NE(refused.errors.find("-http-token"), std::string::npos) << refused.errors;
    EXPECT_EQ(connect_to(port), -1);
    for (const char *wrong : {"127.0.0.1:0", "127.0.0.1:", "localhost:80", "1.2.3:80", "x"}) {
        RUN_T bad = run_with_input(QUELLBEAM_SENDERS_BINARY, {"-http", wrong}, "", UTC);
        EXPECT_EQ(exit_status(bad), 2) << wrong;
    }
}

TEST_F(SendersHttp, HugeHeadersAreRefused) {
    start_server({});
    ANSWER_T answer = ask(port, "GET", "/", "X-Filler: " + std::string(10000, 'a') + "\r\n");
    EXPECT_EQ(answer.status, 431) << answer.head;
    EXPECT_EQ(ask(port, "GET", "/senders.json").status, 200);
}

// A thousand connections opened and left, from 40 addresses (each has a
// share of the cap): the cap is said once, and the input is read on
// meanwhile, as a stream opened before them shows.
TEST_F(SendersHttp, IdleConnectionsAreCappedAndTheInputReadOn) {
    start_server({});
    int stream = open_stream(port);
    std::string events;
    put(run, packet_now(0x81020304, 1));
    ASSERT_TRUE(read_from(stream, events, "\"81020304\""));
    std::vector<int> idle;
    for (int i = 0; i < 1000; i++) {
        int s = connect_to(port, 0, ("127.0.1." + std::to_string(1 + i % 40)).c_str());
        if (s >= 0) idle.push_back(s);
    }
    ASSERT_TRUE(wait_until([&] {
        (void)read_until(run, "\x01", 50); // reads standard error too
        return run.errors.find("connections open") != std::string::npos;
    })) << run.errors;
    put(run, packet_now(0x81020399, 1));
    EXPECT_TRUE(read_from(stream, events, "\"81020399\"")) << events.substr(events.size() - 300);
    for (int s : idle)
        close(s);
    ANSWER_T answer;
    ASSERT_TRUE(wait_until([&] {
        answer = ask(port, "GET", "/senders.json");
        return answer.status == 200;
    }));
    EXPECT_NE(answer.body.find("81020399"), std::string::npos);
    close(stream);
    close_input(run);
    ASSERT_TRUE(wait_exit(run));
    size_t first = run.errors.find("connections open");
    EXPECT_EQ(run.errors.find("connections open", first + 1), std::string::npos) << run.errors;
}

// One stream that is never read: the others still get every sender, and
// the memory stays as it was.
TEST_F(SendersHttp, AStreamNeverReadHoldsUpNothing) {
    start_server({});
    int stuck = open_stream(port, 4096);
    ASSERT_GE(stuck, 0);
    int reader = open_stream(port);
    std::string events;
    // Every sender of the round, its last one with its count of packets.
    auto burst = [&](int round) {
        std::string lines;
        for (uint32_t rid = 0; rid < 50; rid++)
            lines += packet_now(0x82000000 + rid, (uint16_t)(round * 50 + rid), 2000 + round);
        put(run, lines);
        return read_from(reader, events,
                         "\"82000031\",\"packets\":" + std::to_string(round + 1) + ",");
    };
    for (int round = 0; round < 20; round++)
        ASSERT_TRUE(burst(round)) << round;
    long before = rss_kb(run.pid);
    for (int round = 20; round < 200; round++) {
        ASSERT_TRUE(burst(round)) << round;
        events.erase(0, events.size() > 100000 ? events.size() - 100000 : 0);
    }
    long after = rss_kb(run.pid);
    EXPECT_LT(after - before, 512) << before << " kB before, " << after << " kB after";
    close(stuck);
    close(reader);
    close_input(run);
    EXPECT_TRUE(wait_exit(run));
    EXPECT_EQ(exit_status(run), 0) << run.errors;
}

// A sender that falls silent is told by the clock alone, with no packet of
// any sender to bring it: at its silence, not before.
TEST_F(SendersHttp, SilenceComesOnTheStreamWithoutAPacket) {
    start_server({"-silent", "2"});
    int stream = open_stream(port);
    std::string events;
    put(run, packet_now(0x81020304, 1));
    ASSERT_TRUE(read_from(stream, events, "\"state\":\"ok\""));
    EXPECT_EQ(events.find("\"state\":\"silent\""), std::string::npos);
    EXPECT_TRUE(read_from(stream, events, "\"state\":\"silent\"", 6000)) << events;
    close(stream);
}

// The end of the input ends the streams that are open, suspended or not,
// and the program with status 0; so does SIGTERM.
TEST_F(SendersHttp, TheEndClosesOpenStreams) {
    for (int signal_number : {0, SIGTERM}) {
        port = free_port();
        start_server({});
        put(run, packet_now(0x81020304, 1));
        int stream = open_stream(port);
        std::string events;
        ASSERT_TRUE(read_from(stream, events, "event: order"));
        if (signal_number)
            kill(run.pid, signal_number);
        else
            close_input(run);
        EXPECT_TRUE(read_from(stream, events, "")) << "the stream was not ended";
        ASSERT_TRUE(wait_exit(run));
        EXPECT_EQ(exit_status(run), signal_number ? 128 + signal_number : 0) << run.errors;
        close(stream);
    }
}

} // namespace

// /senders.json and /metrics are of the senders as the program last looked
// at them, once a second: a sender last heard at a known time is as old in
// them as it was at most a second before the request. Its silence, past
// its longest gap, is the age in /metrics.
TEST_F(SendersHttp, SendersJsonAndMetricsAreAtMostASecondOld) {
    start_server({});
    const int64_t heard = time(NULL) - 100;
    put(run, echo_of(heard, {0x81020304, 1, 0x80, 3000}));
    static const std::regex SILENCE("quellbeam_sender_silence_max_seconds\\{[^}]*\\} ([0-9]+)");
    ASSERT_TRUE(wait_until([&] {
        return ask(port, "GET", "/senders.json").body.find("81020304") != std::string::npos;
    }));
    for (int round = 0; round < 3; round++) {
        int64_t before = time(NULL);
        std::string json = ask(port, "GET", "/senders.json").body;
        std::string metrics = ask(port, "GET", "/metrics").body;
        int64_t after = time(NULL);
        std::vector<std::string> lines = lines_of(json);
        ASSERT_EQ(lines.size(), 2u) << json;
        int64_t json_now = heard + atoll(json_fields(lines[0])["age_s"].c_str());
        std::smatch found;
        ASSERT_TRUE(std::regex_search(metrics, found, SILENCE)) << metrics;
        int64_t metrics_now = heard + atoll(found[1].str().c_str());
        for (int64_t seen : {json_now, metrics_now}) {
            EXPECT_GE(seen, before - 1) << json << metrics;
            EXPECT_LE(seen, after) << json << metrics;
        }
        ASSERT_TRUE(wait_until([&] { return time(NULL) > after; }));
    }
}
