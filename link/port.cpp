/*
 * Ties a PORT_T's descriptor and buffer to the platform's serial calls.
 */
#include "link/port.h"

#include "platform/platform.h"

bool open_port(PORT_T *port, const char *path) {
    port->fd = serial_open(path);
    return port->fd >= 0;
}

int fill_port(PORT_T *port) {
    return serial_read(port->fd, port->buffer, PORT_BUFFER_SIZE);
}

void close_port(PORT_T *port) {
    serial_close(port->fd);
    // The system may give the old number to another file.
    port->fd = -1;
}
