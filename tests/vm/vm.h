// The guest machine of the driver tests: QEMU with Debian's kernel and a
// busybox root (tests/vm/init), reached through QEMU's sockets.
//
// - control: a virtio serial port, on which the guest's init runs the host's
//   commands and sends back their output line by line, as it comes
// - usb:     the far end of the emulated FTDI adapter, /dev/ttyUSB0 (ftdi_sio)
// - uart:    the far end of the second 16550, /dev/ttyS1 (the 8250 driver)
// - monitor: QEMU's own monitor, which plugs and unplugs the adapter
// QEMU also logs what the FTDI driver asks of the chip (trace.log), the only
// way to see its modem lines without opening the port, which raises them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>

// A command running in the guest.
struct JOB_T {
    std::string output; // its standard output so far, lines without the tag
    std::string errors; // its standard error, once it ended
    bool ended = false;
    int status = -1;        // exit status, once it ended
    double cpu_seconds = 0; // user + system time of it and its children
    long long ended_ms = 0; // when the host learnt of its end (monotonic)
};

struct VM_T {
    pid_t qemu = -1;
    int control = -1;
    int usb = -1;
    int uart = -1;
    int monitor = -1;
    std::string dir;     // sockets, console.log, trace.log, qemu.log
    std::string accel;   // "kvm" or "tcg"
    std::string partial; // a control line not yet complete
    int adapters = 1;    // adapters plugged in so far; the last is "ftdiN-1"
    bool plugged = true;
    std::map<int, JOB_T> jobs;
    int next_job = 1;
};

// vm_boot        - boots the guest with KVM if it works, else with TCG, and
//                  waits until its init serves; false when neither boots
// vm_halt        - powers the guest off (QEMU is killed if it lingers)
// vm_wait        - takes what comes from the guest until done() holds;
//                  false when it did not within timeout_ms
// guest_start    - starts command in the guest (sh -c, in /tmp); its job id
// guest_read_until - true once job's output holds needle
// guest_wait     - true once job has ended
// guest_run      - runs command to its end; its output (empty on time-out)
// port_send      - writes bytes to the far end of a port (usb or uart)
// port_received  - what the guest wrote to a port so far (should be nothing)
// port_clear     - forgets that
// unplug_adapter - pulls the adapter out; the time when it did (now_ms)
// plug_adapter   - plugs a new adapter in, on a new socket that becomes usb;
//                  QEMU's answer, which is empty when all went well
// qemu_command   - runs a command on QEMU's monitor; its answer
// trace_text     - the trace log so far
long long now_ms();
bool vm_boot(VM_T &vm, const std::string &kernel, const std::string &initrd,
             const std::string &dir);
void vm_halt(VM_T &vm);
bool vm_wait(VM_T &vm, int timeout_ms, const std::function<bool()> &done);
int guest_start(VM_T &vm, const std::string &command);
bool guest_read_until(VM_T &vm, int job, const std::string &needle, int timeout_ms = 10000);
bool guest_wait(VM_T &vm, int job, int timeout_ms = 10000);
std::string guest_run(VM_T &vm, const std::string &command, int timeout_ms = 10000);
void port_send(int port, const std::string &bytes);
std::string port_received(int port);
void port_clear(int port);
long long unplug_adapter(VM_T &vm);
std::string plug_adapter(VM_T &vm);
std::string qemu_command(VM_T &vm, const std::string &command);
std::string trace_text(const VM_T &vm);
