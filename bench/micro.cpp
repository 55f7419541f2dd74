// Micro-benchmarks of the per-line work: decoding, template expansion and
// the console line; and quellbeam-senders taking a packet into its fleet,
// and saving and reading back the state of a full fleet (-state).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "app/console.h"
#include "app/receive.h"
#include "link/packet.h"
#include "text/dump.h"
#include "text/expand.h"
#include "text/output.h"
#include "tools/senders/core/fleet.h"
#include "tools/senders/core/history.h"
#include "tools/senders/out/metrics.h"
#include "tools/senders/out/state_file.h"

static const char LINE[] = "010203047881020304051234060BB800010F102030401B15";
static const int64_t T0 = 1700000000;

// The activity log goes to a scratch directory on the local file system, as
// in real use; the monitor's console output is discarded (main keeps the
// report on the real standard output).
static void set_up() {
    static bool done = false;
    if (done) return;
    done = true;
    char dir[] = "/tmp/quellbeam-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) abort();
}

static void decode_line(benchmark::State &state) {
    QUELLBEAM_T record;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode(LINE, &record));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(decode_line);

static void decode_line_with_odd_pairs(benchmark::State &state) {
    std::string odd = LINE;
    odd.replace(0, 2, " 1");
    QUELLBEAM_T record;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode(odd.c_str(), &record));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(decode_line_with_odd_pairs);

static QUELLBEAM_T record() {
    QUELLBEAM_T r;
    decode(LINE, &r);
    return r;
}

static void expand_message(benchmark::State &state) {
    set_up();
    QUELLBEAM_T r = record();
    char text[1024];
    int64_t now = T0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            expand(text, sizeof text, "[${TIM}] ${PWR} mV, ${LQI} (${DBM} dBm)", now, &r));
    }
    (void)unlink(ACTIVITY_LOG);
}
BENCHMARK(expand_message);

// The sixteen dump lines of one packet, console and log.
static void dump_packet(benchmark::State &state) {
    set_up();
    QUELLBEAM_T r = record();
    char text[1024];
    for (auto _ : state)
        dump(text, sizeof text, T0, &r);
    output_flush();
    (void)unlink(ACTIVITY_LOG);
}
BENCHMARK(dump_packet);

// One received line through the loop's handling of a read: framing, echo,
// decoding and counting, the output written out every 80 lines as a read
// of 4 KiB would.
static void receive_line(benchmark::State &state) {
    set_up();
    static OPTIONS_T options;
    options.title = "quellbeam";
    options.interval = 15;
    static MONITOR_T monitor;
    monitor_start(&monitor, &options);
    std::string line = std::string(":") + LINE + "\r\n";
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(line.data());
    int lines = 0;
    for (auto _ : state) {
        take_bytes(&monitor, bytes, (int)line.size(), T0);
        if (++lines % 80 == 0) output_flush();
    }
    output_flush();
}
BENCHMARK(receive_line);

// The console line of an error report, through the format parser.
static void debug_line(benchmark::State &state) {
    set_up();
    int n = 0;
    for (auto _ : state) {
        debug(T0, "[ERROR] invalid packet length = %d\n", 47);
        if (++n % 80 == 0) output_flush();
    }
    output_flush();
}
BENCHMARK(debug_line);

// A packet of each of MAX_SENDERS senders in turn, their RIDs the given
// step apart: 1 (RIDs in a row) or 4096 (RIDs that differ only above the
// index's 11 bits, as the serial numbers of one batch may).
static void fleet_packet(benchmark::State &state) {
    static FLEET_T fleet;
    fleet_start(&fleet);
    QUELLBEAM_T packet = record();
    uint32_t step = (uint32_t)state.range(0);
    int64_t n = 0;
    for (auto _ : state) {
        packet.RID = 0x82000000u + (uint32_t)(n % MAX_SENDERS) * step;
        packet.TMS = (uint16_t)(n / MAX_SENDERS);
        SENDER_T *sender;
        benchmark::DoNotOptimize(fleet_record(&fleet, &packet, T0 + n / MAX_SENDERS * 10,
                                              "2023-11-14T22:13:20+00:00", &sender));
        n++;
    }
}
BENCHMARK(fleet_packet)->Arg(1)->Arg(4096);

// MAX_SENDERS senders, each with its rings full and 11 hours of history:
// the largest state there is but for the numbers' lengths and the rest of
// the day.
static FLEET_T full_fleet;

static void fill_fleet(void) {
    if (full_fleet.count == MAX_SENDERS) return;
    fleet_start(&full_fleet);
    QUELLBEAM_T packet = record();
    for (int round = 0; round < GAP_COUNT + 1; round++)
        for (uint32_t k = 0; k < MAX_SENDERS; k++) {
            packet.RID = 0x82000000u + k;
            packet.TMS = (uint16_t)round;
            packet.LQI = (uint8_t)(round * 3 + k);
            SENDER_T *sender;
            int64_t time = T0 + round * 600 + k % 60;
            if (fleet_record(&full_fleet, &packet, time, "2023-11-14T22:13:20+00:00", &sender) ==
                KEPT)
                history_record(&full_fleet.history[k], time, &packet);
        }
}

// Written beside the old one, to the disk and moved over it, as -state does.
static void state_save_1024(benchmark::State &state) {
    set_up();
    fill_fleet();
    char why[256];
    for (auto _ : state)
        if (!state_save("bench.state", &full_fleet, why, sizeof why)) state.SkipWithError(why);
}
BENCHMARK(state_save_1024)->Unit(benchmark::kMillisecond);

static void state_load_1024(benchmark::State &state) {
    set_up();
    fill_fleet();
    char why[256];
    if (!state_save("bench.state", &full_fleet, why, sizeof why)) abort();
    static FLEET_T loaded;
    for (auto _ : state) {
        fleet_start(&loaded);
        if (state_load("bench.state", &loaded, why, sizeof why) != STATE_READ_OK ||
            loaded.count != MAX_SENDERS)
            state.SkipWithError(why);
    }
}
BENCHMARK(state_load_1024)->Unit(benchmark::kMillisecond);

// The Prometheus text of MAX_SENDERS senders, as -prom writes it every 10 s
// and a scrape of /metrics asks for it: under 5 ms.
static void metrics_text_1024(benchmark::State &state) {
    fill_fleet();
    static char text[METRICS_SIZE];
    static SNAPSHOT_T view;
    snapshot_start(&view, &full_fleet, &DEFAULT_LIMITS, T0 + GAP_COUNT * 600 + 60);
    for (auto _ : state)
        if (metrics_write(&view, "receiver-1", text, sizeof text) == 0)
            state.SkipWithError("no room for the text");
}
BENCHMARK(metrics_text_1024)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    std::string report = "/dev/fd/" + std::to_string(dup(STDOUT_FILENO));
    // Appended, so that a report that goes to a file keeps what came before it.
    std::ofstream out(report, std::ios::app);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&out);
    reporter.SetErrorStream(&out);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
