#include "app/notify.h"

void notify(MONITOR_T *monitor, int64_t now) {
    // Bursts are not closed yet: nothing is shown at the end of one.
    (void)monitor;
    (void)now;
}
