// Latency of the echo on a pipe: writes packet lines to a pseudo-terminal at
// a steady rate, with the monitor reading it and its standard output a pipe,
// and measures from the last byte of each line written to its echo line
// being readable on the pipe.
//   latency MONITOR [lines] [lines-per-second]
// prints the median, 99th percentile and maximum in milliseconds.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "paced.h"

int main(int argc, char **argv) {
    if (argc < 2) {
        printf("usage: latency MONITOR [lines] [lines-per-second]\n");
        return 2;
    }
    int count = argc > 2 ? atoi(argv[2]) : 1000;
    int rate = argc > 3 ? atoi(argv[3]) : 50;
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) || unlockpt(master)) return 2;
    std::string path = ptsname(master);
    int slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    int out[2];
    if (slave < 0 || pipe(out) != 0) return 2;
    pid_t monitor = fork();
    if (monitor == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        execl(argv[1], argv[1], path.c_str(), (char *)nullptr);
        _exit(127);
    }
    close(out[1]);
    // The monitor drops what came before it configured the terminal.
    for (struct termios tio; tcgetattr(slave, &tio) == 0 && (tio.c_lflag & ICANON);)
        usleep(1000);
    usleep(200 * 1000);

    // The echo line is complete once its line feed is on the pipe.
    std::string pending;
    std::vector<double> delays = paced_delays(master, count, rate, [&] {
        while (pending.find('\n') == std::string::npos) {
            struct pollfd p = {out[0], POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) return false;
            char buffer[4096];
            ssize_t got = read(out[0], buffer, sizeof buffer);
            if (got <= 0) return false;
            pending.append(buffer, (size_t)got);
        }
        pending.erase(0, pending.find('\n') + 1);
        return true;
    });
    close(master);
    waitpid(monitor, nullptr, 0);
    if ((int)delays.size() < count) {
        printf("no echo within 2 s\n");
        return 1;
    }
    print_delays("", delays, rate);
    return 0;
}
