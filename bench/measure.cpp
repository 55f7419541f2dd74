// Runs a command and reports what the kernel accounted to it once it ended:
//   measure REPORT command [args...]
// writes "cpu_us=N user_us=N system_us=N max_rss_kb=N wall_us=N status=N"
// to the file REPORT. The command's own output is left alone.
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long microseconds(const struct timeval &t) {
    return (long long)t.tv_sec * 1000000 + t.tv_usec;
}

static long long now_us() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        printf("usage: measure REPORT command [args...]\n");
        return 2;
    }
    long long begin = now_us();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int status;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 2;
    long long wall = now_us() - begin;
    long long user = microseconds(usage.ru_utime);
    long long system = microseconds(usage.ru_stime);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    FILE *report = fopen(argv[1], "w");
    if (!report) return 2;
    fprintf(report,
            "cpu_us=%lld user_us=%lld system_us=%lld max_rss_kb=%ld wall_us=%lld status=%d\n",
            user + system, user, system, usage.ru_maxrss, wall, code);
    return fclose(report) == 0 ? 0 : 2;
}
