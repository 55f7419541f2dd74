// The records into a local MQTT broker, quellbeam-decode -mqtt beside
// quellbeam-decode | mosquitto_pub -l, each pair in the same run:
//   mqtt_bench latency BUILD PORT [lines] [lines-per-second]
//     packet lines written to a pseudo-terminal at a steady rate, the
//     monitor reading it; from the last byte of each line written to its
//     record at a subscriber (mosquitto_sub): median, 99th percentile and
//     maximum in ms
//   mqtt_bench throughput BUILD PORT CAPTURE LINES
//     a capture of LINES packet lines from the file: records per second
//     into the broker, to the publisher's end (all handed over), and the
//     publisher's CPU time
// The broker is on 127.0.0.1:PORT.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "paced.h"

static const char TOPIC[] = "quellbeam/bench/packet";

// A program whose standard output the bench reads line by line.
struct READER_T {
    pid_t pid = -1;
    int out = -1;
    std::string pending;
};

// Runs /bin/sh -c command with $1 = arg, its standard output on a pipe when
// out is true.
static READER_T run_shell(const std::string &command, const std::string &arg, bool out) {
    int pipes[2] = {-1, -1};
    if (out && pipe(pipes) != 0) exit(2);
    READER_T reader;
    reader.pid = fork();
    if (reader.pid == 0) {
        setpgid(0, 0);
        if (out) {
            dup2(pipes[1], STDOUT_FILENO);
            close(pipes[0]);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), "sh", arg.c_str(), (char *)nullptr);
        _exit(127);
    }
    if (out) {
        close(pipes[1]);
        reader.out = pipes[0];
    }
    return reader;
}

// The next line of the reader within timeout_ms; false on time-out or end.
static bool next_line(READER_T &reader, std::string &line, int timeout_ms) {
    double end = now_ms() + timeout_ms;
    for (;;) {
        size_t feed = reader.pending.find('\n');
        if (feed != std::string::npos) {
            line = reader.pending.substr(0, feed);
            reader.pending.erase(0, feed + 1);
            return true;
        }
        int left = (int)(end - now_ms());
        struct pollfd p = {reader.out, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) return false;
        char buffer[65536];
        ssize_t got = read(reader.out, buffer, sizeof buffer);
        if (got <= 0) return false;
        reader.pending.append(buffer, (size_t)got);
    }
}

static void finish(READER_T &reader) {
    if (reader.pid > 0) {
        kill(-reader.pid, SIGTERM);
        waitpid(reader.pid, nullptr, 0);
    }
    if (reader.out >= 0) close(reader.out);
    reader = READER_T();
}

// mosquitto_sub on the topic, once it takes messages.
static READER_T subscriber(const std::string &port) {
    READER_T sub =
        run_shell("exec mosquitto_sub -h 127.0.0.1 -p \"$1\" -t " + std::string(TOPIC), port, true);
    std::string line;
    for (int i = 0; i < 100; i++) {
        std::string probe = "mosquitto_pub -h 127.0.0.1 -p " + port + " -t " + TOPIC + " -m probe";
        if (system(probe.c_str()) != 0) break;
        while (next_line(sub, line, 100))
            if (line == "probe") return sub;
    }
    fprintf(stderr, "mqtt_bench: the subscriber got no probe\n");
    exit(2);
}

// The two pipelines of a case, each before + the decoder + its arguments;
// $1 is the input.
struct PIPELINE_T {
    const char *label;
    std::string command;
};

static std::vector<PIPELINE_T> pipelines(const std::string &build, const std::string &port,
                                         const std::string &before, const std::string &arguments) {
    std::string decode = before + build + "/quellbeam-decode" + arguments;
    std::string target = "-h 127.0.0.1 -p " + port + " -t " + TOPIC;
    return {
        {"quellbeam-decode -mqtt", decode + " -mqtt mqtt://127.0.0.1:" + port + " -topic " + TOPIC},
        {"quellbeam-decode | mosquitto_pub -l", decode + " | mosquitto_pub " + target + " -l"}};
}

static int latency(const std::string &build, const std::string &port, int count, int rate) {
    std::string monitor = build + "/quellbeam \"$1\" | ";
    for (const PIPELINE_T &pipeline : pipelines(build, port, monitor, "")) {
        READER_T sub = subscriber(port);
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) || unlockpt(master)) return 2;
        std::string path = ptsname(master);
        int slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) return 2;
        READER_T run = run_shell(pipeline.command, path, false);
        for (struct termios tio; tcgetattr(slave, &tio) == 0 && (tio.c_lflag & ICANON);)
            usleep(1000);
        // Lines until the first comes through: the whole pipeline is up.
        std::string line;
        for (bool through = false; !through;) {
            if (!write_line(master)) return 2;
            while (next_line(sub, line, 200))
                through = true;
        }
        std::vector<double> delays =
            paced_delays(master, count, rate, [&] { return next_line(sub, line, 2000); });
        close(master);
        close(slave);
        waitpid(run.pid, nullptr, 0);
        finish(sub);
        if ((int)delays.size() < count) {
            printf("%s: no record within 2 s\n", pipeline.label);
            return 1;
        }
        char label[64];
        (void)snprintf(label, sizeof label, "%-36s ", pipeline.label);
        print_delays(label, delays, rate);
    }
    return 0;
}

static int throughput(const std::string &build, const std::string &port, const std::string &file,
                      long count) {
    for (const PIPELINE_T &pipeline : pipelines(build, port, "TZ=Europe/Berlin ", " \"$1\"")) {
        double start = now_ms();
        READER_T run = run_shell(pipeline.command, file, false);
        int status = 0;
        struct rusage usage;
        if (wait4(run.pid, &status, 0, &usage) != run.pid || status != 0) {
            printf("%s: failed\n", pipeline.label);
            return 1;
        }
        double wall = (now_ms() - start) / 1000;
        double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        printf("%-36s %ld records in %.2f s: %.0f records/s, %.2f s CPU\n", pipeline.label, count,
               wall, count / wall, cpu);
    }
    return 0;
}

int main(int argc, char **argv) {
    signal(SIGPIPE, SIG_IGN);
    if (argc >= 4 && strcmp(argv[1], "latency") == 0)
        return latency(argv[2], argv[3], argc > 4 ? atoi(argv[4]) : 1000,
                       argc > 5 ? atoi(argv[5]) : 50);
    if (argc == 6 && strcmp(argv[1], "throughput") == 0)
        return throughput(argv[2], argv[3], argv[4], atol(argv[5]));
    printf("usage: mqtt_bench latency BUILD PORT [lines] [lines-per-second]\n"
           "       mqtt_bench throughput BUILD PORT CAPTURE LINES\n");
    return 2;
}
