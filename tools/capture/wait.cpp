#include "tools/capture/wait.h"

#include <errno.h>
#include <string.h>

static const WAIT_SOURCE_T *sources[MOST_WAIT_SOURCES];
static int source_count;

bool wait_add(const WAIT_SOURCE_T *source) {
    if (source_count == MOST_WAIT_SOURCES) return false;
    sources[source_count++] = source;
    return true;
}

void wait_remove(const WAIT_SOURCE_T *source) {
    for (int i = 0; i < source_count; i++) {
        if (sources[i] != source) continue;
        source_count--;
        memmove(&sources[i], &sources[i + 1], sizeof sources[0] * (size_t)(source_count - i));
        return;
    }
}

int wait_for(int timeout_ms, bool input) {
    WAIT_SOCKET_T sockets[MOST_WAIT_SOCKETS];
    int count = 0;
    for (int i = 0; i < source_count; i++)
        count += sources[i]->gather(sources[i]->context, sockets + count, MOST_WAIT_SOCKETS - count,
                                    &timeout_ms);
    int ready = wait_input_and_sockets(timeout_ms, input, sockets, count);
    int error = errno;
    for (int i = 0; i < source_count; i++)
        sources[i]->serve(sources[i]->context);
    errno = error;
    return ready;
}
