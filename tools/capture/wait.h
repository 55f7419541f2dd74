// (temporary: the one wait's interface, until it lands)
#pragma once

#include "platform/streams.h"

struct WAIT_SOURCE_T {
    int (*gather)(void *context, WAIT_SOCKET_T *sockets, int room, int *timeout_ms);
    void (*serve)(void *context);
    void *context;
};
bool wait_add(const WAIT_SOURCE_T *source);
void wait_remove(const WAIT_SOURCE_T *source);
int wait_for(int timeout_ms, bool input);
