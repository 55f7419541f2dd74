// quellbeam-senders.exe -http under Wine, asked from Linux by curl: the page,
// the -json form of now and the Prometheus text of a record heard on its
// standard input, as the Linux build serves them; the text is one that
// promtool takes.
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <string>

#include "harness.h"
#include "wine_record.h"

enum { WINE_HTTP_MS = 30000 };

// With -D - curl writes the response head before the body, so one string holds status line,
// headers and content. A 404 comes back as output too, since -f is not given.
static RUN_T get(int port, const std::string &path) {
    return run_with_input("/usr/bin/curl",
                          {"-s", "-D", "-", "http://127.0.0.1:" + std::to_string(port) + path}, "");
}

TEST(WineSendersHttp, ThePageTheJsonAndTheMetricsOfTheLinuxBuild) {
    std::string dir = scratch_dir();
    int port = free_port();
    RUN_T senders = start_program("/usr/bin/env",
                                  {"wine", QUELLBEAM_SENDERS_EXE, "-json", "-node", "wine", "-http",
                                   "127.0.0.1:" + std::to_string(port)},
                                  dir, {}, true);
    std::string record = decode_record_at(time(NULL));
    // The pipe stays open after the record, because the end of the input is what ends the program
    // below.
    ASSERT_EQ(write(senders.in, record.data(), record.size()), (ssize_t)record.size());
    RUN_T json;
    // Asks again until the record shows, which covers both the time before the server listens and
    // the time before it has read its input. The last answer stays in json for the checks after
    // it.
    ASSERT_TRUE(wait_until(
        [&] {
            json = get(port, "/senders.json");
            return json.output.find("{\"RID\":\"81020307\",\"packets\":1,") != std::string::npos;
        },
        WINE_HTTP_MS))
        << json.output << senders.errors;
    EXPECT_NE(json.output.find("Content-Type: application/x-ndjson"), std::string::npos);

    RUN_T page = get(port, "/");
    // rfind from position 0 matches only at the very start, so this tests the status line.
    EXPECT_EQ(page.output.rfind("HTTP/1.1 200", 0), 0u) << page.output;
    EXPECT_NE(page.output.find("Content-Security-Policy: default-src 'none'"), std::string::npos)
        << page.output;
    EXPECT_NE(page.output.find("<script src=\"/senders.js"), std::string::npos) << page.output;
    EXPECT_EQ(get(port, "/elsewhere").output.rfind("HTTP/1.1 404", 0), 0u);

    RUN_T metrics = get(port, "/metrics");
    // The newline in front ties the sample to the start of a line, and the one behind it makes the
    // value exactly 1, not 10.
    EXPECT_NE(
        metrics.output.find("\nquellbeam_sender_packets_total{rid=\"81020307\",node=\"wine\"} "
                            "1\n"),
        std::string::npos)
        << metrics.output;
    // Skips the head and its blank line, 4 bytes, as promtool takes the metrics text alone.
    std::string body = metrics.output.substr(metrics.output.find("\r\n\r\n") + 4);
    RUN_T promtool = run_with_input("/usr/bin/promtool", {"check", "metrics"}, body);
    EXPECT_EQ(exit_status(promtool), 0) << promtool.output << promtool.errors;
    EXPECT_EQ(promtool.output + promtool.errors, "");

    close_input(senders);
    ASSERT_TRUE(wait_exit(senders, WINE_HTTP_MS)) << senders.errors;
    EXPECT_EQ(exit_status(senders), 0) << senders.errors;
    // The table printed on standard output still counts one packet: the requests did not change
    // it.
    EXPECT_NE(senders.output.find("{\"RID\":\"81020307\",\"packets\":1,"), std::string::npos);
    (void)!system(("rm -rf '" + dir + "'").c_str());
}
