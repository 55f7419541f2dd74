// (temporary, until the one wait lands)
#include "tools/capture/wait.h"

#include "tools/capture/mqtt.h"

enum { MOST = 8 };
static const WAIT_SOURCE_T *sources[MOST];

static int gather_all(WAIT_SOCKET_T *sockets, int room, int *timeout_ms) {
    int count = 0;
    for (const WAIT_SOURCE_T *source : sources)
        if (source)
            count += source->gather(source->context, sockets + count, room - count, timeout_ms);
    return count;
}

static void serve_all(void) {
    for (const WAIT_SOURCE_T *source : sources)
        if (source) source->serve(source->context);
}

bool wait_add(const WAIT_SOURCE_T *source) {
    for (const WAIT_SOURCE_T *&free : sources)
        if (!free) {
            free = source;
            mqtt_wait_also(gather_all, serve_all);
            return true;
        }
    return false;
}

void wait_remove(const WAIT_SOURCE_T *source) {
    for (const WAIT_SOURCE_T *&used : sources)
        if (used == source) used = NULL;
}

int wait_for(int timeout_ms, bool input) {
    return mqtt_wait(timeout_ms, input);
}
