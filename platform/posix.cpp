// The operating system on Linux and other POSIX systems.
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

enum { READ_TIMEOUT_MS = 1000 };

// A bare name such as ttyUSB0 is a device in /dev; anything with a slash, such
// as a /dev/serial/by-id/ link, is taken as it stands.
void serial_path(char *buffer, size_t size, const char *name) {
    const char *format = strchr(name, '/') ? "%s" : "/dev/%s";
    (void)snprintf(buffer, size, format, name);
}

// Puts the line into the receiver's settings: raw 8N1 at 115200 baud, no flow
// control, modem lines ignored, DTR and RTS off, and drops stale input. The
// results are ignored on purpose: a device that refuses a setting (a pipe, a
// file, a pseudo-terminal without modem lines) is used as it is.
static void configure(int fd) {
    struct termios tio;
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        (void)cfsetispeed(&tio, B115200);
        (void)cfsetospeed(&tio, B115200);
        tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
        tio.c_cflag |= CS8 | CREAD | CLOCAL;
        tio.c_iflag &= ~(IXON | IXOFF | IXANY);
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        (void)tcsetattr(fd, TCSANOW, &tio);
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)ioctl(fd, TIOCMBIC, &lines);
    (void)tcflush(fd, TCIOFLUSH);
}

// One monitor per port. The terminal's exclusive mode stops other users but
// not root, so an exclusive flock guards the port as well; a lock held
// elsewhere is reported as a busy device.
static bool lock_port(int fd) {
    (void)ioctl(fd, TIOCEXCL);
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) errno = EBUSY;
    return false;
}

int serial_open(const char *path) {
    // Non-blocking, so that a port whose carrier is down opens at once; the
    // descriptor stays out of the commands and windows that the monitor starts.
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!lock_port(fd)) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    configure(fd);
    return fd;
}

static int64_t monotonic_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Waits up to one second for input, then takes all that is waiting. A device
// that is readable but yields nothing has hung up (an unplugged adapter, the
// far side of a pseudo-terminal gone, the end of a file): that is a failure
// with EIO, never a time-out, or the monitor would spin on it forever.
int serial_read(int fd, unsigned char *buffer, int size) {
    struct pollfd port = {fd, POLLIN, 0};
    int64_t deadline = monotonic_ms() + READ_TIMEOUT_MS;
    for (;;) {
        int64_t left = deadline - monotonic_ms();
        int ready = poll(&port, 1, left > 0 ? (int)left : 0);
        if (ready == 0) return 0;
        if (ready < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        ssize_t got = read(fd, buffer, (size_t)size);
        if (got > 0) return (int)got;
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got == 0) errno = EIO;
        return -1;
    }
}

void serial_close(int fd) {
    (void)close(fd);
}

int64_t clock_now(void) {
    return (int64_t)time(NULL);
}

bool clock_local(int64_t time, struct tm *local) {
    time_t t = (time_t)time;
    return localtime_r(&t, local) != NULL;
}

// Standard output may be a pipe that someone set non-blocking; wait for room
// rather than drop a line.
int console_write(const char *data, size_t size) {
    while (size > 0) {
        ssize_t done = write(STDOUT_FILENO, data, size);
        if (done > 0) {
            data += done;
            size -= (size_t)done;
            continue;
        }
        if (done < 0 && errno == EINTR) continue;
        if (done < 0 && errno == EAGAIN) {
            struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
            (void)poll(&out, 1, -1);
            continue;
        }
        return -1;
    }
    return 0;
}
