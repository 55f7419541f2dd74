// A real Prometheus for the tests of what quellbeam-senders gives it: on a
// free port of 127.0.0.1, its configuration and storage in the test's
// scratch directory, scraping its targets every second; a real
// node-exporter with only the textfile collector to be one of them; and
// queries of Prometheus' HTTP API, read by curl and jq.
//
// Both servers are started tied to the test (they die with it, however it
// ends); stop(run) ends each sooner, which the test does on every way out.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "harness.h"

struct SERVER_T {
    RUN_T run;
    int port = 0; // 0 when it did not start
};

// start_prometheus    - scrapes metrics_path of every "host:port" of targets
//                       every second; ready to be queried once it returns
// start_node_exporter - serves the *.prom files of textfile_dir
// query_by            - the samples of the PromQL expr now, each sample's
//                       value text by the value of its label; empty when
//                       there are none or the query failed
SERVER_T start_prometheus(const std::string &dir, const std::vector<std::string> &targets,
                          const std::string &metrics_path = "/metrics");
SERVER_T start_node_exporter(const std::string &dir, const std::string &textfile_dir);
std::map<std::string, std::string> query_by(const SERVER_T &prometheus, const std::string &expr,
                                            const std::string &label);
