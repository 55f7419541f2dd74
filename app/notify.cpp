#include "app/notify.h"

#include "app/console.h"
#include "platform/platform.h"
#include "text/expand.h"
#include "text/output.h"

static const char MESSAGE[] = "[${TIM}] ${PWR} mV, ${LQI} (${DBM} dBm)";

// A command that does not fit the text buffer is not run: cut short it would
// be another command, and a cut path or argument can name something else.
static void run_shell(MONITOR_T *monitor) {
    bool cut;
    expand(monitor->text, sizeof monitor->text, monitor->options->shell, monitor->last_time,
           &monitor->last_packet, &cut);
    if (cut) {
        debug(monitor->last_time, "[ERROR] system(): command longer than %d characters\n",
              (int)sizeof monitor->text - 1);
        return;
    }
    // The command's own output must land after the monitor's earlier lines.
    output_flush();
    int status = run_command(monitor->text, INTERRUPT_ENDS_COMMAND);
    debug(monitor->last_time, "system(\"%s\") = %d\n", monitor->text, status);
}

// Where no window can be shown, the message goes to the console instead, so
// that the notification still reaches the user.
static void show_window(MONITOR_T *monitor) {
    expand(monitor->text, sizeof monitor->text, MESSAGE, monitor->last_time, &monitor->last_packet);
    output_flush();
    if (!show_message(monitor->options->title, monitor->text))
        debug(monitor->last_time, "%s: %s\n", monitor->options->title, monitor->text);
}

void notify(MONITOR_T *monitor, int64_t now) {
    if (packets == 0) return;
    if (now - monitor->last_time < (int64_t)monitor->options->interval) return;
    if (monitor->options->shell)
        run_shell(monitor);
    else
        show_window(monitor);
    // One notification per burst, whatever its outcome.
    packets = 0;
    monitor->last_time = 0;
}
