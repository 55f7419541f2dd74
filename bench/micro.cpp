// Micro-benchmarks of the per-line work: decoding, template expansion and
// the console line; and quellbeam-senders taking a packet into its fleet,
// and saving and reading back the state of a full fleet (-state); and its
// live loop's tick and packet with MAX_SENDERS senders and its outputs on.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "app/console.h"
#include "app/receive.h"
#include "link/packet.h"
#include "platform/platform.h"
#include "tests/integration/ports.h"
#include "text/dump.h"
#include "text/expand.h"
#include "text/output.h"
#include "text/time_text.h"
#include "tools/capture/line.h"
#include "tools/senders/core/fleet.h"
#include "tools/senders/core/history.h"
#include "tools/senders/options.h"
#include "tools/senders/out/metrics.h"
#include "tools/senders/out/outputs.h"
#include "tools/senders/out/prom_file.h"
#include "tools/senders/out/state_file.h"
#include "tools/senders/read/stream.h"

static const char LINE[] = "010203047881020304051234060BB800010F102030401B15";
static const int64_t T0 = 1700000000;

enum { SCRATCH_SIZE = 64 };

// A directory of the benchmarks' files, the files in it, and itself.
static void remove_dir(const char *path) {
    DIR *dir = opendir(path);
    if (!dir) return;
    char file[SCRATCH_SIZE + sizeof(((struct dirent *)NULL)->d_name) + 1];
    for (struct dirent *entry; (entry = readdir(dir)) != NULL;) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        (void)snprintf(file, sizeof file, "%s/%s", path, entry->d_name);
        (void)unlink(file);
    }
    closedir(dir);
    (void)rmdir(path);
}

// The activity log goes to a scratch directory on the local file system, as
// in real use, removed at the end; the monitor's console output is
// discarded (main keeps the report on the real standard output).
static char scratch[SCRATCH_SIZE];

static void set_up() {
    if (scratch[0]) return;
    (void)snprintf(scratch, sizeof scratch, "/tmp/quellbeam-bench-XXXXXX");
    if (!mkdtemp(scratch) || chdir(scratch) != 0) abort();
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

// quellbeam-senders live, through its loop's own steps (read/stream.h) and
// its real table of outputs (out/outputs.h): MAX_SENDERS senders of
// LIVE_PACKETS packets each, one every LIVE_INTERVAL seconds, the last of
// them within the interval before the clock, a few low and a few weak. The
// files of -state and -prom, and the activity log of -shell's commands, go
// to the scratch directory. A set of outputs is started once for the
// benchmarks that share it, on a fleet filled anew; every output on (-mqtt
// among them) comes last, and is never finished: a link that never reached
// its broker waits for it at its end.
enum {
    LIVE_PACKETS = 16,
    LIVE_INTERVAL = 600, // silent after three: the ticks have 1200 s before one turns silent
    LIVE_STEP = 10,      // between a sender's packets in the benchmark of a packet
    LIVE_PATH_SIZE = SCRATCH_SIZE + 64,
    LIVE_TEXT_SIZE = 96,
    MOST_ARGUMENTS = 16,
};

enum LIVE_OUTPUTS { NOT_STARTED, TABLE_ONLY, TABLE_AND_HTTP, EVERY_OUTPUT };

struct LIVE_T {
    LIVE_OUTPUTS outputs;
    char state_path[LIVE_PATH_SIZE], prom_path[LIVE_PATH_SIZE];
    char mqtt_url[LIVE_PATH_SIZE], http_address[LIVE_PATH_SIZE];
    int no_broker; // bound to the port of -mqtt, and never listening
    char *argv[MOST_ARGUMENTS];
    SENDERS_OPTIONS_T options;
    FLEET_T fleet;
    SNAPSHOT_T snapshot;
    READING_T reading;
    int64_t second;  // of the latest tick or packet
    int64_t prom_at; // the tick at which -prom wrote last
    int64_t round;   // of packets of every sender, each LIVE_STEP after the one before
    char texts[MAX_SENDERS][LIVE_TEXT_SIZE]; // a packet of each sender, for the next round
    size_t lengths[MAX_SENDERS];
};
static LIVE_T live;

static uint32_t live_rid(int k) {
    return 0x82000000u + (uint32_t)k;
}

// The monitor's echo of a packet, with its line end, into text; its length.
static size_t echo_text(char *text, size_t size, int k, uint16_t tms, uint8_t lqi, uint16_t pwr,
                        int64_t time) {
    QUELLBEAM_T packet = record();
    packet.RID = live_rid(k);
    packet.TMS = tms;
    packet.LQI = lqi;
    packet.PWR = pwr;
    char stamp[TIME_TEXT_SIZE], hex[PACKET_TEXT_LENGTH + 1];
    (void)encode(hex, sizeof hex, &packet);
    int length = snprintf(text, size, "[%s] %s\n", time2str(stamp, sizeof stamp, time), hex);
    return (size_t)length;
}

// A line of the live input, taken as the loop takes it.
static void live_take(const char *text, size_t length) {
    static LINE_T line;
    bool ended;
    (void)line_take(&line, text, length, &ended);
    stream_take(&live.reading, &line);
}

// The files of the outputs in the scratch directory; -mqtt's broker a port
// that nothing listens on.
static void live_files(void) {
    if (live.state_path[0]) return;
    set_up();
    (void)snprintf(live.state_path, sizeof live.state_path, "%s/s", scratch);
    (void)snprintf(live.prom_path, sizeof live.prom_path, "%s/p", scratch);
    (void)snprintf(live.mqtt_url, sizeof live.mqtt_url, "mqtt://127.0.0.1:%d",
                   loopback_port(&live.no_broker));
}

// The command line of the outputs, as the program is given it.
static bool live_options(LIVE_OUTPUTS outputs) {
    static char program[] = "quellbeam-senders", state[] = "-state", prom[] = "-prom",
                mqtt[] = "-mqtt", http[] = "-http", shell[] = "-shell", command[] = "true";
    (void)snprintf(live.http_address, sizeof live.http_address, "127.0.0.1:%d",
                   loopback_port(NULL));
    int argc = 0;
    live.argv[argc++] = program;
    if (outputs == EVERY_OUTPUT) {
        char *every[] = {state, live.state_path, prom,  live.prom_path,
                         mqtt,  live.mqtt_url,   shell, command};
        for (char *argument : every)
            live.argv[argc++] = argument;
    }
    if (outputs != TABLE_ONLY) {
        live.argv[argc++] = http;
        live.argv[argc++] = live.http_address;
    }
    live.argv[argc] = NULL;
    return parse_senders_options(&live.options, argc, live.argv);
}

// LIVE_PACKETS rounds of a packet of every sender in the order of their
// times, the latest at the clock; then the first tick.
static void live_fill(void) {
    int64_t now = clock_now();
    for (int round = 0; round < LIVE_PACKETS; round++)
        for (int k = 0; k < MAX_SENDERS; k++) {
            int64_t time = now - (LIVE_PACKETS - round) * LIVE_INTERVAL +
                           (int64_t)(k + 1) * LIVE_INTERVAL / MAX_SENDERS;
            uint8_t lqi = k % 64 == 32 ? 0 : (uint8_t)(120 + k % 100);             // weak: -98 dBm
            uint16_t pwr = k % 64 == 0 ? 2100 : (uint16_t)(3000 - round - k % 50); // low
            char text[LIVE_TEXT_SIZE];
            live_take(text, echo_text(text, sizeof text, k, (uint16_t)round, lqi, pwr, time));
        }
    live.second = now;
    live.prom_at = now;
    stream_tick(&live.reading, now);
}

// The outputs started, and a fleet filled anew for them, unless they are
// those of the benchmark before. False, said, when they cannot be.
static bool live_start(LIVE_OUTPUTS outputs, benchmark::State &state) {
    if (live.outputs == outputs) return true;
    if (live.outputs == EVERY_OUTPUT) {
        state.SkipWithError("every output on comes last: its outputs are never finished");
        return false;
    }
    if (live.outputs != NOT_STARTED) (void)outputs_finish(&live.snapshot); // to /dev/null
    live.outputs = NOT_STARTED;
    live_files();
    if (!live_options(outputs)) abort();
    fleet_start(&live.fleet, &live.options.limits);
    if (outputs_start(&live.options, &live.fleet) != 0) {
        state.SkipWithError("the outputs could not be started");
        return false;
    }
    live.outputs = outputs;
    snapshot_start(&live.snapshot, &live.fleet, &live.options.limits, clock_now());
    live.reading = READING_T{&live.fleet, &live.options, &live.snapshot, 0};
    stream_begin(&live.reading);
    live_fill();
    return true;
}

// The scratch directory and all that the benchmarks wrote into it.
static void clean_up(void) {
    if (live.state_path[0]) close(live.no_broker);
    if (scratch[0]) remove_dir(scratch);
}

// A packet of one of MAX_SENDERS senders, each in turn, taken from the live
// input's line as the loop takes it: with only the table form, and with
// -http too, whose cost for a packet must stay within twice its cost
// without. The lines of a round, a packet of every sender LIVE_STEP
// seconds after its one before, are made untimed.
static void packet_1024(benchmark::State &state, LIVE_OUTPUTS outputs) {
    if (!live_start(outputs, state)) return;
    int64_t kept = live.fleet.totals.packets - live.fleet.totals.duplicates;
    int k = MAX_SENDERS;
    for (auto _ : state) {
        if (k == MAX_SENDERS) {
            state.PauseTiming();
            live.round++;
            live.second += LIVE_STEP;
            for (int i = 0; i < MAX_SENDERS; i++)
                live.lengths[i] =
                    echo_text(live.texts[i], LIVE_TEXT_SIZE, i,
                              (uint16_t)(LIVE_PACKETS + live.round), 150, 2900, live.second);
            k = 0;
            state.ResumeTiming();
        }
        live_take(live.texts[k], live.lengths[k]);
        k++;
    }
    if (live.fleet.totals.packets - live.fleet.totals.duplicates - kept !=
        (int64_t)state.iterations())
        state.SkipWithError("a packet was not kept");
}
BENCHMARK_CAPTURE(packet_1024, table, TABLE_ONLY);
BENCHMARK_CAPTURE(packet_1024, http, TABLE_AND_HTTP);

// The files of -state and -prom before a timed tick. A write makes a new
// file, which is moved over the old one: the file's inode tells a write.
struct FILES_T {
    ino_t state, prom;
};

static ino_t file_id(const char *path) {
    struct stat about;
    return stat(path, &about) == 0 ? about.st_ino : 0;
}

// Whether the timed tick since before wrote -prom not, and -state as
// state_saves says; said when not. Before the first, there is nothing to
// look at.
static bool written_as_timed(benchmark::State &state, const FILES_T *before, bool state_saves) {
    if (!before->prom) return true;
    if (file_id(live.prom_path) != before->prom) {
        state.SkipWithError("-prom was written in a timed tick");
        return false;
    }
    if ((file_id(live.state_path) != before->state) != state_saves) {
        state.SkipWithError(state_saves ? "-state was not saved" : "-state was saved");
        return false;
    }
    return true;
}

// Before a timed tick at the next second: the tick of that second untimed
// when -prom's write falls due in it (every PROM_SECONDS), so that the timed
// one is the one after; then the files as they are.
static void untimed_prom(FILES_T *before) {
    if (live.second + 1 - live.prom_at >= PROM_SECONDS) {
        live.prom_at = ++live.second;
        stream_tick(&live.reading, live.second);
    }
    before->state = file_id(live.state_path);
    before->prom = file_id(live.prom_path);
}

// A tick of MAX_SENDERS senders with every output on and nothing changed:
// no state turned, no sender came, no event, no line read since -state was
// saved. Neither -state nor -prom writes in what is timed: -prom's ticks run
// untimed, -state has nothing due, and both are looked at. At most 1 ms.
static void tick_1024_quiet(benchmark::State &state) {
    if (!live_start(EVERY_OUTPUT, state)) return;
    FILES_T before = {};
    for (auto _ : state) {
        state.PauseTiming();
        bool quiet = written_as_timed(state, &before, false);
        untimed_prom(&before);
        state.ResumeTiming();
        if (!quiet) break;
        stream_tick(&live.reading, ++live.second);
        if (live.snapshot.changed_count != 0) {
            state.SkipWithError("a sender changed: more ticks than the fleet's silence allows");
            break;
        }
    }
    (void)written_as_timed(state, &before, false);
}
BENCHMARK(tick_1024_quiet)->Unit(benchmark::kMicrosecond)->Iterations(500);

// A tick at which one sender's state has turned since the tick before: a
// packet of a battery below -low, then of one well above it, by turns,
// taken untimed with the command that its event runs. The save of -state
// that the change makes due is in what is timed; -prom's write is not.
static void tick_1024_turn(benchmark::State &state) {
    if (!live_start(EVERY_OUTPUT, state)) return;
    FILES_T before = {};
    bool low = false;
    for (auto _ : state) {
        state.PauseTiming();
        bool saved = written_as_timed(state, &before, true);
        untimed_prom(&before);
        low = !low;
        live.second++;
        char text[LIVE_TEXT_SIZE];
        live_take(text, echo_text(text, sizeof text, 1, (uint16_t)live.second, 200,
                                  low ? 2000 : 3000, live.second));
        state.ResumeTiming();
        if (!saved) break;
        stream_tick(&live.reading, live.second);
        if (live.snapshot.changed_count != 1) {
            state.SkipWithError("not the one sender turned");
            break;
        }
    }
    (void)written_as_timed(state, &before, true);
}
BENCHMARK(tick_1024_turn)->Unit(benchmark::kMicrosecond)->Iterations(40);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    std::string report = "/dev/fd/" + std::to_string(dup(STDOUT_FILENO));
    // Appended, so that a report that goes to a file keeps what came before it.
    std::ofstream out(report, std::ios::app);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    // And quellbeam-senders' messages, such as that of its MQTT link, whose
    // broker is not there.
    dup2(null, STDERR_FILENO);
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&out);
    reporter.SetErrorStream(&out);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    clean_up();
    return 0;
}
