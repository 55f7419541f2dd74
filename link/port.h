// The receiver's serial port as the receive loop reads it: a buffer that each
// read fills with all that the driver has waiting, in one system call.
#pragma once

enum { PORT_BUFFER_SIZE = 4096 };

struct PORT_T {
    int fd;
    unsigned char buffer[PORT_BUFFER_SIZE];
};

// open_port   - opens and configures the port at path; false with errno set
// fill_port   - reads what the device has waiting into the buffer: the count
//               of bytes, 0 after one second of silence, -1 on failure with
//               errno set
// close_port  - closes the port, once, after a read failure
bool open_port(PORT_T *port, const char *path);
int fill_port(PORT_T *port);
void close_port(PORT_T *port);
