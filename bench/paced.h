// Packet lines written to a pseudo-terminal at a steady rate, for the
// latency benchmarks: each line's delay from its last byte written to its
// result, as the benchmark's arrived says it came.
#pragma once

#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

static const char PACED_LINE[] = ":010203047881020304051234060BB800010F102030401B15\r\n";

inline double now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

inline bool write_line(int master) {
    return write(master, PACED_LINE, sizeof PACED_LINE - 1) == (ssize_t)(sizeof PACED_LINE - 1);
}

// paced_delays - count lines at rate a second; arrived waits up to 2 s for
//                the result of the line just written. The delays in ms,
//                sorted; fewer than count when a line failed or a result
//                did not come.
inline std::vector<double> paced_delays(int master, int count, int rate,
                                        const std::function<bool()> &arrived) {
    std::vector<double> delays;
    double period = 1000.0 / rate;
    double next = now_ms();
    for (int i = 0; i < count; i++) {
        while (now_ms() < next)
            usleep(200);
        next += period;
        if (!write_line(master)) break;
        double sent = now_ms();
        if (!arrived()) break;
        delays.push_back(now_ms() - sent);
    }
    std::sort(delays.begin(), delays.end());
    return delays;
}

// The median, 99th percentile and maximum of sorted delays.
inline void print_delays(const char *label, const std::vector<double> &delays, int rate) {
    printf("%slatency over %zu lines at %d/s: median %.3f ms, p99 %.3f ms, max %.3f ms\n", label,
           delays.size(), rate, delays[delays.size() / 2], delays[delays.size() * 99 / 100],
           delays.back());
}
