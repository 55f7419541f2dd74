// The receiver's serial port as the receive loop reads it: one byte at a
// time, from a buffer that is filled with all the driver has waiting in one
// system call.
#pragma once

enum { PORT_BUFFER_SIZE = 4096 };

struct PORT_T {
    int fd;
    int position; // next byte to hand out
    int length;   // bytes in buffer
    unsigned char buffer[PORT_BUFFER_SIZE];
};

// open_port   - opens and configures the port at path; false with errno set
// fill_port   - reads what the device has waiting into the buffer; as
//               read_byte, without handing out a byte
// read_byte   - 1 with a byte stored at place; 0 after one second of silence;
//               -1 on failure with errno set
// port_idle   - true when the next read_byte has to wait for the device
// close_port  - closes the port, once, after a read failure
bool open_port(PORT_T *port, const char *path);
int fill_port(PORT_T *port);
void close_port(PORT_T *port);

// Called once per byte: inline, so that handing out a byte costs no call.
inline bool port_idle(const PORT_T *port) {
    return port->position >= port->length;
}

inline int read_byte(PORT_T *port, char *place) {
    if (port_idle(port)) {
        int got = fill_port(port);
        if (got <= 0) return got;
    }
    *place = (char)port->buffer[port->position++];
    return 1;
}
