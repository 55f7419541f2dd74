// The receiver's serial port on Linux and other POSIX systems.
#include "platform/platform.h"
#include "platform/posix/posix.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
// drop goes with the new settings in one call: a program that waits for the
// raw settings to appear before it sends (a simulator, a test) must not lose
// its first lines to a drop that comes after them. The results are ignored on
// purpose: a device that refuses a setting (a pipe, a file, a pseudo-terminal
// without modem lines) is used as it is.
static void configure(int fd) {
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)ioctl(fd, TIOCMBIC, &lines);
    struct termios tio;
    if (tcgetattr(fd, &tio) != 0) return;
    cfmakeraw(&tio);
    (void)cfsetispeed(&tio, B115200);
    (void)cfsetospeed(&tio, B115200);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSAFLUSH, &tio) != 0) (void)tcflush(fd, TCIFLUSH);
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

// Whether a line of /proc/locks is a flock on the file with this device and
// inode: "1: FLOCK  ADVISORY  WRITE 1234 00:05:123 0 EOF".
static bool flock_on(const char *line, const struct stat *file) {
    char kind[16];
    unsigned int high, low;
    unsigned long inode;
    if (sscanf(line, "%*s %15s %*s %*s %*d %x:%x:%lu", kind, &high, &low, &inode) != 4)
        return false;
    return strcmp(kind, "FLOCK") == 0 && high == major(file->st_dev) &&
           low == minor(file->st_dev) && inode == (unsigned long)file->st_ino;
}

// Root gets past the terminal's exclusive mode, and the open alone raises DTR
// and RTS, on the port of the monitor that has it. So a flock held on the
// device is looked for in /proc/locks before the open; where that file is
// missing, the flock after the open still refuses.
static bool locked_elsewhere(const char *path) {
    struct stat file;
    if (stat(path, &file) != 0 || !S_ISCHR(file.st_mode)) return false;
    int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[4096];
    size_t kept = 0;
    bool found = false;
    for (ssize_t got; !found && (got = read(fd, text + kept, sizeof text - 1 - kept)) > 0;) {
        text[kept + (size_t)got] = '\0';
        char *line = text;
        for (char *end; !found && (end = strchr(line, '\n')); line = end + 1) {
            *end = '\0';
            found = flock_on(line, &file);
        }
        // The last line may be incomplete; one longer than the buffer is no lock.
        kept = strlen(line);
        if (kept == sizeof text - 1) kept = 0;
        memmove(text, line, kept);
    }
    close(fd);
    return found;
}

int serial_open(const char *path) {
    if (locked_elsewhere(path)) {
        errno = EBUSY;
        return -1;
    }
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
            if (errno == EINTR && !stop_signal()) continue;
            return -1;
        }
        ssize_t got = read(fd, buffer, (size_t)size);
        if (got > 0) return (int)got;
        if (got < 0 && errno == EINTR && stop_signal()) return -1;
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got == 0) errno = EIO;
        return -1;
    }
}

void serial_close(int fd) {
    (void)close(fd);
}
