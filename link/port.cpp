#include "link/port.h"

#include "platform/platform.h"

bool open_port(PORT_T *port, const char *path) {
    port->position = 0;
    port->length = 0;
    port->fd = serial_open(path);
    return port->fd >= 0;
}

int read_byte(PORT_T *port, char *place) {
    if (port_idle(port)) {
        int got = serial_read(port->fd, port->buffer, PORT_BUFFER_SIZE);
        if (got <= 0) return got;
        port->position = 0;
        port->length = got;
    }
    *place = (char)port->buffer[port->position++];
    return 1;
}

bool port_idle(const PORT_T *port) {
    return port->position >= port->length;
}

void close_port(PORT_T *port) {
    serial_close(port->fd);
    port->fd = -1;
}
