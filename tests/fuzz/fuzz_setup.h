// Common set-up of the fuzz targets: they run in a scratch directory made in
// the current one, since
// every expansion appends to the activity log there, with the console output
// discarded and no display, so that messages go to the console. The log
// there is the null device: millions of runs would fill the disk otherwise.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

static inline void fuzz_setup(void) {
    char dir[] = "quellbeam-fuzz-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) abort();
    if (symlink("/dev/null", "quellbeam.txt") != 0) abort();
    int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) abort();
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("TZ", "UTC", 1);
}
