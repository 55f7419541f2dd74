/*
 * Runs a Linux guest under QEMU for tests and gives them its shell and its serial ports through
 * Unix sockets. Booting forks QEMU, connects to its four sockets and waits for the guest's ready
 * line. From then on vm_wait does the reading: it polls all the sockets until a condition holds,
 * sorting control lines into jobs by number and keeping the other ports' bytes by descriptor.
 * Commands, monitor requests and waits for output all rest on that loop, so nothing arrives unless
 * some call is waiting. Halting kills QEMU, closes the sockets and removes their files.
 */
#include "vm.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

// A guest that works says so within a few seconds under KVM; under TCG it
// takes about 8 s here, and more on a busy machine.
enum { KVM_BOOT_MS = 10000, TCG_BOOT_MS = 90000, CONNECT_MS = 10000 };

// The control port has no entry here, since its bytes go through vm.partial into the jobs.
static std::map<int, std::string> received; // per port descriptor

// Monotonic, so that setting the host's clock cannot stretch or cut short a deadline.
long long now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static std::vector<std::string> qemu_args(const VM_T &vm, const std::string &kernel,
                                          const std::string &initrd) {
    const std::string &d = vm.dir;
    // The id is also the socket's file name, and connect_to builds the same path from it; the
    // monitor's path below follows the same pattern by hand.
    auto socket = [&](const std::string &id, bool wait) {
        return "socket,id=" + id + ",path=" + d + "/" + id +
               ".sock,server=on,wait=" + (wait ? "on" : "off");
    };
    return {"qemu-system-x86_64", "-accel", vm.accel, "-m", "256", "-kernel", kernel, "-initrd",
            initrd, "-append", "console=ttyS0 quiet loglevel=3 panic=-1", "-display", "none",
            "-no-reboot", "-nodefaults",
            // ttyS0: the kernel's console; ttyS1: the 16550 under test.
            "-serial", "file:" + d + "/console.log", "-chardev", socket("uart", false), "-serial",
            "chardev:uart",
            // The control port, which QEMU waits for before it starts.
            "-device", "virtio-serial-pci", "-chardev", socket("control", true), "-device",
            "virtserialport,chardev=control,name=control", "-device", "qemu-xhci", "-chardev",
            socket("usb", false), "-device", "usb-serial,chardev=usb,id=ftdi0", "-monitor",
            "unix:" + d + "/monitor.sock,server=on,wait=off", "-trace", "usb_serial_*", "-D",
            d + "/trace.log"};
}

static pid_t start_qemu(const VM_T &vm, const std::vector<std::string> &args) {
    // The accelerator is part of the name, so the log of a failed KVM attempt outlives the TCG
    // attempt that follows.
    std::string log = vm.dir + "/qemu-" + vm.accel + ".log";
    pid_t pid = fork();
    if (pid == 0) {
        // QEMU goes with the tests, however they end.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int none = open("/dev/null", O_RDONLY);
        dup2(none, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        // execvp wants mutable pointers and a null at the end. They point into args, which the
        // child has as its own copy until the exec.
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only if the exec fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process; connect_to then notices the dead child.
        _exit(127);
    }
    return pid;
}

// Connects to the socket that QEMU listens on, as soon as it is there.
static int connect_to(const VM_T &vm, const std::string &name) {
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::string path = vm.dir + "/" + name + ".sock";
    // One byte must remain for the terminating null, which the zeroed address supplies: with
    // Linux's 108 bytes, a path may have 107.
    if (path.size() >= sizeof address.sun_path) return -1;
    path.copy(address.sun_path, path.size());
    for (long long deadline = now_ms() + CONNECT_MS; now_ms() < deadline; usleep(20 * 1000)) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, (struct sockaddr *)&address, sizeof address) == 0) return fd;
        close(fd);
        // Anything but 0 means that QEMU is no longer running, so waiting out the deadline would
        // be pointless.
        if (waitpid(vm.qemu, nullptr, WNOHANG) != 0) break;
    }
    return -1;
}

static void close_all(VM_T &vm) {
    for (int *fd : {&vm.control, &vm.usb, &vm.uart, &vm.monitor}) {
        if (*fd >= 0) close(*fd);
        // The system hands out closed descriptor numbers again, so text left here would turn up as
        // the input of a later socket.
        received.erase(*fd);
        *fd = -1;
    }
}

static void kill_qemu(VM_T &vm) {
    if (vm.qemu > 0) {
        kill(vm.qemu, SIGKILL);
        // Waits for the process to be gone before its sockets are closed and unlinked, so the next
        // attempt in this directory does not meet the old one.
        waitpid(vm.qemu, nullptr, 0);
    }
    vm.qemu = -1;
    close_all(vm);
    for (const char *name : {"control", "usb", "uart", "monitor"})
        unlink((vm.dir + "/" + name + ".sock").c_str());
}

// "0m1.250s" as sh's times prints it.
static double times_seconds(const std::string &text) {
    // Whatever does not parse stays 0; "2m3.5s" gives 2 * 60 + 3.5 = 123.5.
    double minutes = 0, seconds = 0;
    sscanf(text.c_str(), "%lfm%lfs", &minutes, &seconds);
    return minutes * 60 + seconds;
}

// Each line is a job's number, a space and text. "3 @@ exit 0 cpu 0m1.250s 0m0.500s" ends job 3
// with status 0 and 1.75 CPU seconds; "3 hello" adds "hello" and a newline to its output.
static void control_line(VM_T &vm, const std::string &line) {
    std::istringstream fields(line);
    int id = -1;
    fields >> id;
    size_t space = line.find(' ');
    std::string text = space == std::string::npos ? "" : line.substr(space + 1);
    JOB_T &job = vm.jobs[id];
    if (text.rfind("@@ exit ", 0) == 0) {
        char user[32] = "", system[32] = "";
        sscanf(text.c_str(), "@@ exit %d cpu %31s %31s", &job.status, user, system);
        job.cpu_seconds = times_seconds(user) + times_seconds(system);
        job.ended = true;
        job.ended_ms = now_ms();
    } else if (text.rfind("@@ stderr ", 0) == 0) {
        job.errors += text.substr(10) + "\n";
    } else if (text == "@@ ready") {
        job.ended = true;
    } else {
        job.output += text + "\n";
    }
}

// Takes what has come on every socket, waiting up to wait_ms for something.
static void pump(VM_T &vm, int wait_ms) {
    // poll ignores entries with a negative descriptor, so a closed port needs no special case.
    struct pollfd fds[4] = {{vm.control, POLLIN, 0},
                            {vm.usb, POLLIN, 0},
                            {vm.uart, POLLIN, 0},
                            {vm.monitor, POLLIN, 0}};
    if (poll(fds, 4, wait_ms) <= 0) return;
    for (auto &p : fds) {
        if (p.fd < 0 || !p.revents) continue;
        char buffer[4096];
        ssize_t got = read(p.fd, buffer, sizeof buffer);
        if (got <= 0) continue;
        if (p.fd != vm.control) {
            received[p.fd].append(buffer, (size_t)got);
            continue;
        }
        // A read may end in the middle of a line; the rest stays in vm.partial until its newline
        // comes.
        vm.partial.append(buffer, (size_t)got);
        for (size_t end; (end = vm.partial.find('\n')) != std::string::npos;) {
            control_line(vm, vm.partial.substr(0, end));
            vm.partial.erase(0, end + 1);
        }
    }
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0. Slices of at most 50 ms get it tested again even when the sockets are quiet.
bool vm_wait(VM_T &vm, int timeout_ms, const std::function<bool()> &done) {
    long long deadline = now_ms() + timeout_ms;
    while (!done()) {
        long long left = deadline - now_ms();
        if (left <= 0) return false;
        pump(vm, (int)(left < 50 ? left : 50));
    }
    return true;
}

static bool boot_with(VM_T &vm, const std::string &kernel, const std::string &initrd,
                      const std::string &accel, int timeout_ms) {
    vm.accel = accel;
    vm.jobs.clear();
    vm.partial.clear();
    vm.qemu = start_qemu(vm, qemu_args(vm, kernel, initrd));
    // Control comes first because QEMU holds back its start until this port is connected.
    vm.control = connect_to(vm, "control");
    vm.usb = connect_to(vm, "usb");
    vm.uart = connect_to(vm, "uart");
    vm.monitor = connect_to(vm, "monitor");
    bool up = vm.control >= 0 && vm.usb >= 0 && vm.uart >= 0 && vm.monitor >= 0 &&
              vm_wait(vm, timeout_ms, [&] { return vm.jobs[0].ended; });
    // Cleans up fully, so that vm_boot can try again with the other accelerator.
    if (!up) kill_qemu(vm);
    return up;
}

// KVM is tried first wherever the device is there: it may be there and
// still not run a guest, as on the machines where this rig was written.
bool vm_boot(VM_T &vm, const std::string &kernel, const std::string &initrd,
             const std::string &dir) {
    vm.dir = dir;
    if (access("/dev/kvm", R_OK | W_OK) == 0 && boot_with(vm, kernel, initrd, "kvm", KVM_BOOT_MS))
        return true;
    return boot_with(vm, kernel, initrd, "tcg", TCG_BOOT_MS);
}

void vm_halt(VM_T &vm) {
    if (vm.qemu <= 0) return;
    guest_start(vm, "poweroff -f");
    // Gives the guest up to 100 * 50 ms = 5 s to power off; kill_qemu then ends whatever is left
    // and tidies the sockets.
    for (int i = 0; i < 100 && waitpid(vm.qemu, nullptr, WNOHANG) == 0; i++)
        usleep(50 * 1000);
    kill_qemu(vm);
}

int guest_start(VM_T &vm, const std::string &command) {
    // Numbers are not reused between commands, so late output of an earlier job cannot mix with
    // this one's.
    int id = vm.next_job++;
    vm.jobs[id] = JOB_T();
    port_send(vm.control, std::to_string(id) + " " + command + "\n");
    return id;
}

// Searches standard output only, and a job that ends without the needle still waits out the
// timeout.
bool guest_read_until(VM_T &vm, int job, const std::string &needle, int timeout_ms) {
    return vm_wait(vm, timeout_ms,
                   [&] { return vm.jobs[job].output.find(needle) != std::string::npos; });
}

bool guest_wait(VM_T &vm, int job, int timeout_ms) {
    return vm_wait(vm, timeout_ms, [&] { return vm.jobs[job].ended; });
}

// An empty result means either no output or a timeout; use guest_start and guest_wait where the
// difference, the status or the errors matter.
std::string guest_run(VM_T &vm, const std::string &command, int timeout_ms) {
    int job = guest_start(vm, command);
    return guest_wait(vm, job, timeout_ms) ? vm.jobs[job].output : "";
}

// Repeats after partial writes and interruptions; any other error drops the remaining bytes
// without a report.
void port_send(int port, const std::string &bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(port, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        done += (size_t)n;
    }
}

// Does not read the socket: it returns what earlier waits collected since the last port_clear.
std::string port_received(int port) {
    return received[port];
}

void port_clear(int port) {
    received[port].clear();
}

// QEMU's monitor echoes the command and ends its answer with a new prompt.
std::string qemu_command(VM_T &vm, const std::string &command) {
    // The reference stays valid while pump appends, since a std::map does not move its elements.
    std::string &text = received[vm.monitor];
    vm_wait(vm, 2000,
            [&] { return text.size() >= 7 && text.compare(text.size() - 7, 7, "(qemu) ") == 0; });
    // Removes the previous prompt, which would otherwise be taken for the end of this answer.
    text.clear();
    port_send(vm.monitor, command + "\n");
    vm_wait(vm, 5000, [&] {
        size_t echo = text.find('\n');
        return echo != std::string::npos && text.find("(qemu) ", echo) != std::string::npos;
    });
    return text;
}

// The adapters are named ftdi0, ftdi1 ... on the sockets usb, usb1 ...
static std::string adapter_name(int n) {
    return "ftdi" + std::to_string(n);
}

long long unplug_adapter(VM_T &vm) {
    // Taken before the command, so that a delay measured from it includes the whole removal.
    long long at = now_ms();
    qemu_command(vm, "device_del " + adapter_name(vm.adapters - 1));
    vm.plugged = false;
    return at;
}

// QEMU frees an unplugged adapter's socket only some time later, so each new
// adapter gets a socket of its own, as a second adapter would.
std::string plug_adapter(VM_T &vm) {
    // With vm.adapters at 1, the socket is usb1 and the device ftdi1; the count then becomes 2,
    // and unplug_adapter's count less one names ftdi1 again.
    std::string socket = "usb" + std::to_string(vm.adapters);
    std::string answer = qemu_command(vm, "chardev-add socket,id=" + socket + ",path=" + vm.dir +
                                              "/" + socket + ".sock,server=on,wait=off");
    int fd = connect_to(vm, socket);
    if (fd < 0) return "no connection to " + socket + ": " + answer;
    // The old descriptor ends here, so a caller's copy of vm.usb from before must be read anew.
    close(vm.usb);
    received.erase(vm.usb);
    vm.usb = fd;
    answer = qemu_command(vm, "device_add usb-serial,chardev=" + socket +
                                  ",id=" + adapter_name(vm.adapters++));
    vm.plugged = answer.find("Error") == std::string::npos;
    return vm.plugged ? "" : answer;
}

// Reads the whole trace from its start on each call; a file that cannot be opened gives an empty
// string.
std::string trace_text(const VM_T &vm) {
    std::ifstream in(vm.dir + "/trace.log");
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}
