// The real binary on a real kernel's serial drivers: an emulated FTDI adapter
// (/dev/ttyUSB0, ftdi_sio) and a 16550 (/dev/ttyS1, the 8250 driver) in a
// virtual machine that boots once for all cases. The host plays the receiver.
//   vm_tests VMLINUZ INITRD DIR [gtest options]
#include <gtest/gtest.h>

#include <stdio.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "harness.h"
#include "monitor_fixture.h"
#include "vm.h"

static VM_T vm;
static std::string kernel, initrd, dir;

static const std::string ERROR_READ = "[ERROR] read(): Input/output error\n";

class Guest : public ::testing::Environment {
  public:
    void SetUp() override {
        long long begin = now_ms();
        ASSERT_TRUE(vm_boot(vm, kernel, initrd, dir)) << "the guest did not boot; see " << dir;
        printf("guest up under %s in %.1f s\n", vm.accel.c_str(), (now_ms() - begin) / 1000.0);
    }
    void TearDown() override {
        vm_halt(vm);
    }
};

// The monitor only ever reads its port: nothing may come back from it.
class Port : public ::testing::Test {
  protected:
    void TearDown() override {
        EXPECT_EQ(port_received(vm.usb), "");
        EXPECT_EQ(port_received(vm.uart), "");
        port_clear(vm.usb);
        port_clear(vm.uart);
    }
};
class Adapter : public Port {};

// A port under test, as the guest names it, and its far end on the host.
struct PORT_T {
    const char *path;
    int *far;
};
static const PORT_T USB = {"/dev/ttyUSB0", &vm.usb};
static const PORT_T UART = {"/dev/ttyS1", &vm.uart};

struct MONITOR_T {
    int job = -1;
    std::string pid;
    std::string dir; // its working directory in the guest, with the activity log
};

static std::string &output(const MONITOR_T &m) {
    return vm.jobs[m.job].output;
}

// Starts a monitor on port in a new directory of its own, and waits until it
// reads: probe lines of growing length go to the port until one is reported
// (earlier ones may fall before the monitor's drop of stale input). Its
// output then starts after the last probe's report; what came before stays
// in before.
static MONITOR_T start_monitor(const PORT_T &port, const std::string &options = "",
                               std::string *before = nullptr) {
    static int runs = 0;
    MONITOR_T m;
    m.dir = "/tmp/run" + std::to_string(++runs);
    m.job = guest_start(vm, "mkdir " + m.dir + " && cd " + m.dir +
                                " && echo $$ && exec quellbeam " + port.path + " " + options);
    if (!guest_read_until(vm, m.job, "\n")) {
        ADD_FAILURE() << "the monitor did not start";
        return m;
    }
    m.pid = output(m).substr(0, output(m).find('\n'));
    int sent = 0;
    while (sent < 40 && !vm.jobs[m.job].ended) {
        port_send(*port.far, ":" + std::string((size_t)++sent, 'S') + "\r\n");
        if (guest_read_until(vm, m.job, "invalid packet length = ", 500)) break;
    }
    std::string last = "invalid packet length = " + std::to_string(sent) + "\n";
    if (!guest_read_until(vm, m.job, last)) {
        ADD_FAILURE() << "no probe came back: " << output(m);
        return m;
    }
    size_t end = output(m).find(last) + last.size();
    if (before) *before = output(m).substr(0, end);
    output(m).erase(0, end);
    return m;
}

// Ends a monitor that is still running, as its service would.
static void stop_monitor(const MONITOR_T &m) {
    if (vm.jobs[m.job].ended) return;
    guest_run(vm, "kill " + m.pid);
    EXPECT_TRUE(guest_wait(vm, m.job));
}

static void send_packet(const PORT_T &port) {
    port_send(*port.far, ":" + GOOD + "\r\n");
}

// The guest's view of a file, as one string.
static std::string guest_file(const std::string &path) {
    return guest_run(vm, "cat " + path);
}

// Waits until the guest has a node for the adapter.
static bool adapter_present() {
    return guest_run(vm, "for i in $(seq 100); do [ -e /dev/ttyUSB0 ] && break; sleep 0.1; done; "
                         "ls /dev/ttyUSB0") == "/dev/ttyUSB0\n";
}

static void plug() {
    std::string answer = plug_adapter(vm);
    ASSERT_EQ(answer, "");
    ASSERT_TRUE(adapter_present()) << "no /dev/ttyUSB0 after plugging in a new adapter";
}

// Every line of text that is not a dump line or a command's own output
// carries a stamp: the lines that start with "[", as the others never do.
static bool stamped_where_due(const std::string &text) {
    static const std::regex stamped(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] .*)");
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line[0] == '[' && !std::regex_match(line, stamped)) return false;
    return true;
}

// 1 and 7: echoes, reports of bad lines, the dump with its activity log, and
// one command for a burst.
TEST_F(Port, EchoesDumpsAndNotifiesOncePerBurst) {
    std::string bad_sum = GOOD;
    bad_sum[47] = bad_sum[47] == 'F' ? '0' : (char)(bad_sum[47] + 1);
    for (const PORT_T &port : {USB, UART}) {
        SCOPED_TRACE(port.path);
        MONITOR_T m = start_monitor(port, "-dump -interval 1 -shell 'echo burst of ${PKT}'");
        port_send(*port.far, ":" + GOOD + "\r\n:" + bad_sum + "\r\n:0123\r\n:" + GOOD + "\r\n");
        ASSERT_TRUE(guest_read_until(vm, m.job, "\") = 0\n")) << output(m);
        EXPECT_EQ(strip_stamps(output(m)), GOOD + "\n" + DUMP + bad_sum + "\n" +
                                               "[ERROR] invalid check-sum = 01\n"
                                               "0123\n"
                                               "[ERROR] invalid packet length = 4\n" +
                                               GOOD + "\n" + DUMP +
                                               "burst of 2\n"
                                               "system(\"echo burst of 2\") = 0\n");
        EXPECT_TRUE(stamped_where_due(output(m))) << output(m);
        std::string log = guest_file(m.dir + "/quellbeam.txt");
        std::string entries;
        for (int i = 0; i < 2; i++)
            for (size_t at = 0, end; (end = DUMP.find('\n', at)) != std::string::npos; at = end + 1)
                entries += DUMP.substr(at, end - at) + "\n\n";
        EXPECT_EQ(strip_stamps(log), entries + "echo burst of 2\n");
        // Each dump entry ends in a line feed of its own, hence the empty lines.
        EXPECT_TRUE(all_stamped(std::regex_replace(log, std::regex("\n\n"), "\n"))) << log;
        stop_monitor(m);
    }
}

// The chip's modem lines as the FTDI driver last set them since the trace
// held from bytes: request 0x4001 sets DTR to bit 0 where bit 8 is set, and
// RTS to bit 1 where bit 9 is set. Empty when it never set them.
static std::string ftdi_modem_lines(const std::string &trace, size_t from) {
    static const std::regex request(R"(got control 0x4001, value 0x([0-9a-f]+))");
    bool dtr = false, rts = false, seen = false;
    std::string text = trace.substr(from);
    for (std::sregex_iterator i(text.begin(), text.end(), request), end; i != end; ++i) {
        unsigned long value = std::stoul((*i)[1].str(), nullptr, 16);
        if (value & 0x100) dtr = value & 1;
        if (value & 0x200) rts = value & 2;
        seen = true;
    }
    if (!seen) return "";
    return std::string(dtr ? "DTR" : "-dtr") + " " + (rts ? "RTS" : "-rts");
}

// The last value that a trace event of QEMU's FTDI chip shows since from.
static std::string ftdi_last(const std::string &trace, size_t from, const std::string &event) {
    std::regex shape(event + R"( dev \d+:\d+ (.*))");
    std::string found;
    std::istringstream lines(trace.substr(from));
    std::smatch m;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_match(line, m, shape)) found = m[1].str();
    return found;
}

// The 16550's modem lines as its driver reports them in /proc, which needs
// no open of the port.
static std::string uart_modem_lines() {
    std::istringstream lines(guest_file("/proc/tty/driver/serial"));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("1: ", 0) != 0) continue;
        if (line.find("uart:16550A") == std::string::npos) return "not a 16550: " + line;
        bool dtr = line.find("DTR") != std::string::npos;
        bool rts = line.find("RTS") != std::string::npos;
        return std::string(dtr ? "DTR" : "-dtr") + " " + (rts ? "RTS" : "-rts");
    }
    return "";
}

// A port's modem lines, read without an open; mark is where the trace
// stood before the monitor opened the port.
static std::string modem_lines(const PORT_T &port, size_t mark) {
    return port.far == USB.far ? ftdi_modem_lines(trace_text(vm), mark) : uart_modem_lines();
}

// 2: the line settings as the driver holds them while the monitor has the
// port. The modem lines are read first and without an open of the port,
// since every open raises DTR and RTS; the terminal settings then with stty,
// which opens it.
TEST_F(Port, LineSettingsAsTheDriverHoldsThem) {
    for (const PORT_T &port : {USB, UART}) {
        SCOPED_TRACE(port.path);
        size_t mark = trace_text(vm).size();
        MONITOR_T m = start_monitor(port);
        EXPECT_EQ(modem_lines(port, mark), "-dtr -rts");
        if (port.far == USB.far) {
            std::string trace = trace_text(vm);
            // The chip's divisor gives 115384 for 115200 baud.
            EXPECT_EQ(ftdi_last(trace, mark, "usb_serial_set_baud"), "baud rate 115384");
            EXPECT_EQ(ftdi_last(trace, mark, "usb_serial_set_data"),
                      "parity N, data bits 8, stop bits 1");
            EXPECT_EQ(ftdi_last(trace, mark, "usb_serial_set_flow_control"), "flow control 0");
        }
        std::string settings = " " + guest_run(vm, "stty -F " + std::string(port.path) + " -a");
        std::replace(settings.begin(), settings.end(), '\n', ' ');
        for (const char *flag :
             {" speed 115200 baud;", " cs8 ", " -parenb ", " -cstopb ", " cread ", " clocal ",
              " -crtscts ", " -ixon ", " -ixoff ", " -icanon ", " -echo ", " -isig ", " -iexten ",
              " -icrnl ", " -istrip ", " -opost ", " min = 0;", " time = 0;"})
            EXPECT_NE(settings.find(flag), std::string::npos) << flag << " in" << settings;
        stop_monitor(m);
    }
}

// 3: bytes that reached the port while no monitor had it open are never
// echoed.
TEST_F(Port, StaleInputIsDropped) {
    std::string stale =
        packet_line({0x05, 0x06, 0x07, 0x08, 0x50, 0x81, 0x02, 0x03, 0x04, 0x05, 0x00, 0x01,
                     0x01, 0x0B, 0xB8, 0x00, 0x01, 0x0F, 0x10, 0x20, 0x30, 0x40, 0x1B});
    for (const PORT_T &port : {USB, UART}) {
        SCOPED_TRACE(port.path);
        port_send(*port.far, ":" + stale + "\r\n");
        guest_run(vm, "sleep 1");
        std::string before;
        MONITOR_T m = start_monitor(port, "", &before);
        send_packet(port);
        ASSERT_TRUE(guest_read_until(vm, m.job, GOOD + "\n")) << output(m);
        EXPECT_EQ(strip_stamps(output(m)), GOOD + "\n");
        EXPECT_EQ(before.find(stale), std::string::npos) << before;
        stop_monitor(m);
    }
}

// 4 and 5: the adapter unplugged in the middle of a line, in the middle of a
// burst before its notification, and while a command runs. Whatever was read
// before is echoed, then one read error, and the monitor ends with status 0
// within a second of the unplug (of the command's end, when one runs),
// without spinning. Each time a new adapter is plugged in and a new monitor
// works on it, as when the service restarts it.
TEST_F(Adapter, UnpluggedAdapterEndsTheMonitorAndANewOneWorks) {
    const std::string COMMAND = "echo command starts; sleep 2; echo command ends";
    struct {
        const char *when;
        std::string options;
        std::string sent;         // before the unplug
        std::string wait_for;     // in the output, before the unplug
        std::string command_ends; // in the output, the end of the command
        std::string expected;
    } cases[] = {
        {"in the middle of a line", "", ":" + GOOD + "\r\n:" + GOOD.substr(0, 20), GOOD + "\n", "",
         GOOD + "\n" + ERROR_READ},
        {"in the middle of a burst", "-interval 5 -shell 'echo burst'",
         ":" + GOOD + "\r\n:" + GOOD + "\r\n", GOOD + "\n" + GOOD + "\n", "",
         GOOD + "\n" + GOOD + "\n" + ERROR_READ},
        {"while a command runs", "-interval 0 -shell '" + COMMAND + "'", ":" + GOOD + "\r\n",
         "command starts\n", "command ends\n",
         GOOD + "\ncommand starts\ncommand ends\nsystem(\"" + COMMAND + "\") = 0\n" + ERROR_READ},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.when);
        MONITOR_T m = start_monitor(USB, c.options);
        port_send(vm.usb, c.sent);
        ASSERT_TRUE(vm_wait(vm, 10000, [&] {
            return strip_stamps(output(m)).find(c.wait_for) != std::string::npos;
        })) << output(m);
        long long from = unplug_adapter(vm);
        if (!c.command_ends.empty()) {
            ASSERT_TRUE(guest_read_until(vm, m.job, c.command_ends)) << output(m);
            from = now_ms();
        }
        ASSERT_TRUE(guest_wait(vm, m.job, 5000)) << output(m);
        const JOB_T &job = vm.jobs[m.job];
        printf("unplugged %s: ended %lld ms later, %.2f s of CPU\n", c.when, job.ended_ms - from,
               job.cpu_seconds);
        EXPECT_LT(job.ended_ms - from, 1000);
        EXPECT_EQ(job.status, 0);
        EXPECT_EQ(strip_stamps(job.output), c.expected);
        EXPECT_TRUE(stamped_where_due(job.output)) << job.output;
        EXPECT_EQ(job.errors, "");
        EXPECT_LT(job.cpu_seconds, 0.3);

        plug();
        MONITOR_T next = start_monitor(USB);
        send_packet(USB);
        EXPECT_TRUE(guest_read_until(vm, next.job, GOOD + "\n")) << output(next);
        stop_monitor(next);
    }
}

// 6: a second monitor on a port that one has is refused, whether it runs as
// root (the lock stops it) or as another user (the exclusive mode does), and
// the first goes on unharmed: it reads on, and its DTR and RTS stay off.
TEST_F(Port, SecondMonitorIsRefused) {
    for (const PORT_T &port : {USB, UART}) {
        SCOPED_TRACE(port.path);
        size_t mark = trace_text(vm).size();
        MONITOR_T first = start_monitor(port);
        guest_run(vm, "chmod 666 " + std::string(port.path));
        std::string command = "quellbeam " + std::string(port.path);
        for (const std::string &as : {command, "su -s /bin/sh nobody -c '" + command + "'"}) {
            SCOPED_TRACE(as);
            int second = guest_start(vm, as);
            ASSERT_TRUE(guest_wait(vm, second));
            EXPECT_EQ(strip_stamps(vm.jobs[second].output), "[ERROR] open(\"" +
                                                                std::string(port.path) +
                                                                "\"): Device or resource busy\n");
            EXPECT_EQ(vm.jobs[second].status, 0);
            EXPECT_EQ(vm.jobs[second].errors, "");
            EXPECT_EQ(modem_lines(port, mark), "-dtr -rts");
            send_packet(port);
            EXPECT_TRUE(guest_read_until(vm, first.job, GOOD + "\n")) << output(first);
            output(first).clear();
        }
        EXPECT_FALSE(vm.jobs[first.job].ended);
        stop_monitor(first);
    }
}

// 8: a monitor on a quiet port costs no CPU, by the guest's own account.
TEST_F(Port, QuietPortCostsNoCpu) {
    for (const PORT_T &port : {USB, UART}) {
        SCOPED_TRACE(port.path);
        MONITOR_T m = start_monitor(port);
        // Fields 14 and 15 of /proc/PID/stat: user and system time, in the
        // hundredths of a second that Linux always reports there.
        std::string stat = "cut -d' ' -f14,15 /proc/" + m.pid + "/stat";
        std::string ticks = guest_run(vm, stat + "; sleep 5; " + stat);
        long user0, system0, user1, system1;
        ASSERT_EQ(sscanf(ticks.c_str(), "%ld %ld %ld %ld", &user0, &system0, &user1, &system1), 4)
            << ticks;
        long spent = user1 + system1 - user0 - system0;
        printf("%s quiet for 5 s: %ld ticks of CPU\n", port.path, spent);
        EXPECT_LE(spent, 5) << ticks;
        EXPECT_FALSE(vm.jobs[m.job].ended) << output(m);
        stop_monitor(m);
    }
}

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 4) {
        fprintf(stderr, "usage: vm_tests VMLINUZ INITRD DIR [gtest options]\n");
        return 2;
    }
    kernel = argv[1];
    initrd = argv[2];
    dir = argv[3];
    ::testing::AddGlobalTestEnvironment(new Guest);
    return RUN_ALL_TESTS();
}
