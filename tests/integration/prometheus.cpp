/*
 * Starts monitoring servers for the tests and reads samples back. Both start functions hand
 * start_server a function that builds the command line for a given port; it launches the program
 * and polls until it answers over HTTP. The returned SERVER_T carries the process and the port,
 * through which query_by reaches Prometheus.
 */
#include "prometheus.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "mqtt.h"
#include "senders_lines.h"

// One attempt pauses at most 3000 times 10 ms, 30 s in all, besides the time its checks take.
enum { TRIES = 5, WAIT_STEPS = 3000, STEP_MS = 10 };

// With -f curl exits non-zero on an HTTP error status, so a server that replies but reports itself
// not ready does not count.
static bool answers(int port, const std::string &path) {
    RUN_T got = run_with_input(
        "/usr/bin/curl",
        {"-sf", "-o", "/dev/null", "http://127.0.0.1:" + std::to_string(port) + path}, "");
    return exit_status(got) == 0;
}

// A server on a free port, args_of that port, until path answers; a port
// taken meanwhile by another program gets the next try.
static SERVER_T start_server(const std::string &dir, const std::string &path,
                             const std::function<std::vector<std::string>(int port)> &args_of) {
    SERVER_T server;
    for (int attempt = 0; attempt < TRIES; attempt++) {
        int port = free_port();
        server.run = start_tied(args_of(port), dir);
        // waitpid returns 0 while the process runs. Once it has exited, as when its port was
        // taken, the loop ends at once and the next attempt begins.
        for (int i = 0; i < WAIT_STEPS && waitpid(server.run.pid, &server.run.status, WNOHANG) == 0;
             i++) {
            // The cheaper check comes first, so curl is run only when accepts holds.
            if (accepts(port) && answers(port, path)) {
                server.port = port;
                return server;
            }
            usleep(STEP_MS * 1000);
        }
        stop(server.run);
    }
    return server;
}

SERVER_T start_prometheus(const std::string &dir, const std::vector<std::string> &targets,
                          const std::string &metrics_path) {
    std::string listed;
    for (const std::string &target : targets)
        listed += (listed.empty() ? "'" : ", '") + target + "'";
    // The temporary stream closes at the end of this statement, so the configuration is complete
    // on disk before Prometheus is started.
    std::ofstream(dir + "/prometheus.yml")
        << "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
           "scrape_configs:\n  - job_name: quellbeam\n    metrics_path: '"
        << metrics_path << "'\n    static_configs:\n      - targets: [" << listed << "]\n";
    return start_server(dir, "/-/ready", [&](int port) {
        return std::vector<std::string>{"/usr/bin/prometheus",
                                        "--config.file=" + dir + "/prometheus.yml",
                                        "--storage.tsdb.path=" + dir + "/prometheus-data",
                                        "--web.listen-address=127.0.0.1:" + std::to_string(port)};
    });
}

SERVER_T start_node_exporter(const std::string &dir, const std::string &textfile_dir) {
    return start_server(dir, "/metrics", [&](int port) {
        return std::vector<std::string>{"/usr/bin/prometheus-node-exporter",
                                        "--web.listen-address=127.0.0.1:" + std::to_string(port),
                                        "--collector.disable-defaults", "--collector.textfile",
                                        "--collector.textfile.directory=" + textfile_dir};
    });
}

std::map<std::string, std::string> query_by(const SERVER_T &prometheus, const std::string &expr,
                                            const std::string &label) {
    // Address, expression and label arrive as $1 to $3 instead of being pasted into the script, so
    // quotes and braces in PromQL need no escaping. jq prints one line per sample: label value,
    // space, sample value.
    static const char SCRIPT[] =
        "curl -sf --get --data-urlencode \"query=$2\" \"$1/api/v1/query\" |"
        " jq -r --arg name \"$3\" '.data.result[] | \"\\(.metric[$name]) \\(.value[1])\"'";
    RUN_T got = run_with_input(
        "/bin/sh",
        {"-c", SCRIPT, "sh", "http://127.0.0.1:" + std::to_string(prometheus.port), expr, label},
        "");
    std::map<std::string, std::string> samples;
    // The status is that of jq, the last command of the pipe. When curl fails, jq sees no input
    // and the map stays empty for want of lines.
    if (exit_status(got) != 0) return samples;
    for (const std::string &line : lines_of(got.output)) {
        size_t space = line.find(' ');
        // The split is at the first space, so label values must contain none. Samples sharing a
        // label value overwrite each other, the last one staying, and a sample without the label
        // is filed under "null".
        if (space != std::string::npos) samples[line.substr(0, space)] = line.substr(space + 1);
    }
    return samples;
}
