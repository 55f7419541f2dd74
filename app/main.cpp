// quellbeam: a console monitor for a radio receiver on a serial port.
#include <errno.h>
#include <string.h>

#include "app/console.h"
#include "app/options.h"
#include "app/receive.h"
#include "link/port.h"
#include "platform/platform.h"
#include "text/output.h"

// The state lives for the whole run; none of it on the stack of a loop.
static OPTIONS_T options;
static PORT_T port;
static MONITOR_T monitor;

int main(int argc, char **argv) {
    platform_start();
    // A faulty or empty command line gets the usage text and status 1.
    if (!parse_options(&options, argc, argv)) {
        print_usage(&options);
        output_flush();
        return 1;
    }
    // A port that cannot be opened gets one line and status 0.
    if (!open_port(&port, options.port)) {
        debug(clock_now(), "[ERROR] open(\"%s\"): %s\n", options.port, strerror(errno));
        output_flush();
        return 0;
    }
    // The receive loop returns after a read of the port failed, or when a
    // stop signal came: the program then ends as that signal would end it.
    monitor_start(&monitor, &options);
    int signal = receive(&monitor, &port);
    close_port(&port);
    close_messages();
    output_flush();
    if (signal) stop_now(signal);
    return 0;
}
