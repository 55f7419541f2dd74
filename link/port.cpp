#include "link/port.h"

#include "platform/platform.h"

bool open_port(PORT_T *port, const char *path) {
    port->position = 0;
    port->length = 0;
    port->fd = serial_open(path);
    return port->fd >= 0;
}

int fill_port(PORT_T *port) {
    int got = serial_read(port->fd, port->buffer, PORT_BUFFER_SIZE);
    if (got <= 0) return got;
    port->position = 0;
    port->length = got;
    return got;
}

void close_port(PORT_T *port) {
    serial_close(port->fd);
    port->fd = -1;
}
