// The Windows build, quellbeam.exe, under Wine.
//
// The tests share one private Wine prefix in a scratch directory, one
// wineserver kept running for them, and one virtual X display. The port is
// COM5 of that prefix, a link to the slave side of a pseudo-terminal that the
// test holds, as the Linux tests do. The harness starts QUELLBEAM_BINARY,
// which here is env, with "wine", the .exe and the monitor's arguments.
// Message boxes are found on the display with xdotool; what they show is read,
// and their OK button pressed, by box_probe.exe, a Windows program of the
// tests.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <sstream>

#include "harness.h"

// LQI 0x78, TMS 0x1234 (bytes 10 and 11), PWR 3000 mV (bytes 13 and 14).
static const std::vector<unsigned char> GOOD_BYTES = {
    0x01, 0x02, 0x03, 0x04, 0x78, 0x81, 0x02, 0x03, 0x04, 0x05, 0x12, 0x34,
    0x06, 0x0B, 0xB8, 0x00, 0x01, 0x0F, 0x10, 0x20, 0x30, 0x40, 0x1B};
static const std::string GOOD = packet_line(GOOD_BYTES);

static const char *const DUMP_LINES[] = {
    "LID = 01",       "CMD = 02", "IDE = 03",     "PVE = 04",     "LQI = 120 (-56 dBm)",
    "RID = 81020304", "RNM = 05", "TMS = 1234",   "CNT = 06",     "PWR = 3000 mV",
    "DI  = 01",       "DIM = 0F", "AD1 = 268 mV", "AD2 = 520 mV", "AD3 = 772 mV",
    "AD4 = 1024 mV",
};

// COM1 to COM4 are the machine's own serial ports in a Wine prefix.
static const char PORT[] = "COM5";

static std::string scratch; // the prefix and the working directories
static std::string prefix;
static DISPLAY_T display;

// Runs a shell command with its output discarded; true when it succeeded.
static bool quiet(const std::string &command) {
    return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A Wine program takes seconds to start on a loaded machine, and in a prefix
// that earlier programs have used, the first window of one comes some 10 s
// late, its process reading nothing meanwhile (14.5 s from packet to box
// where a fresh prefix takes 4.4 s). The waits for one, its windows among
// them, allow this much, and end as soon as what they wait for holds.
static const int WINE_MS = 60000;

static long long ms_since(std::chrono::steady_clock::time_point begin) {
    auto took = std::chrono::steady_clock::now() - begin;
    return std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
}

class Wine : public ::testing::Environment {
  public:
    void SetUp() override {
        scratch = scratch_dir();
        prefix = scratch + "/prefix";
        setenv("WINEPREFIX", prefix.c_str(), 1);
        setenv("WINEARCH", "win64", 1);
        // Wine's own messages would go to the monitor's standard error.
        setenv("WINEDEBUG", "-all", 1);
        // No installers for .NET and HTML support, which nothing here needs.
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        unsetenv("WAYLAND_DISPLAY");
        display = start_display();
        ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
        setenv("DISPLAY", display.name.c_str(), 1);
        ASSERT_EQ(mkdir(prefix.c_str(), 0700), 0);
        // Started apart, the server holds none of the pipes of a run, and
        // kept running, it does not start anew for every run.
        ASSERT_TRUE(quiet("wineserver -p"));
        ASSERT_TRUE(quiet("wineboot -i")) << "no Wine prefix in " << prefix;
        // Unmanaged windows: a dismissed box returns at once instead of
        // after waiting for a window manager that is not there.
        ASSERT_TRUE(quiet("wine reg add 'HKCU\\Software\\Wine\\X11 Driver' /v Managed /t REG_SZ "
                          "/d N /f"));
    }
    void TearDown() override {
        (void)quiet("wineserver -k");
        stop_display(display);
        (void)quiet("rm -rf '" + scratch + "'");
    }
};

static ::testing::Environment *const wine = ::testing::AddGlobalTestEnvironment(new Wine);

// Console lines end in CR LF: the text with each CR LF made a LF, so that a
// CR anywhere else still shows.
static std::string lines(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

static RUN_T start_exe(const std::vector<std::string> &args, const std::string &cwd = "",
                       const std::vector<std::string> &env = {}) {
    std::vector<std::string> command{"wine", QUELLBEAM_EXE};
    command.insert(command.end(), args.begin(), args.end());
    return start(command, cwd, env);
}

static std::vector<std::string> split_lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(lines(text));
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The message boxes captioned title, as X sees them: their window ids.
static std::vector<std::string> box_windows(const std::string &title) {
    return split_lines(find_windows(display, title));
}

// box_probe.exe with options before the title: the texts of the boxes
// captioned title, one per box, read from the boxes themselves; X holds only
// their captions.
static std::vector<std::string> probe_boxes(const std::string &options, const std::string &title) {
    std::string command =
        "wine '" QUELLBEAM_BOX_PROBE "' " + options + " '" + title + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return {"box_probe did not start"};
    std::string out;
    char buffer[1024];
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    if (pclose(pipe) != 0) return {"box_probe failed: " + out};
    return split_lines(out);
}

// The texts of the shown boxes captioned title. A box's window is on the
// display a little before the box is shown: until then this has no text.
static std::vector<std::string> box_texts(const std::string &title) {
    return probe_boxes("", title);
}

// Checks again and again, for as long as a Wine program may take to start;
// true once check holds.
static bool eventually(const std::function<bool()> &check) {
    return wait_until(check, WINE_MS);
}

// Presses the OK button of every shown box captioned title, as the user's
// click does; the texts of the boxes pressed.
static std::vector<std::string> press_ok(const std::string &title) {
    return probe_boxes("-press", title);
}

// The DLLs that the program at path imports, as its import table names them.
static std::set<std::string> imported_dlls(const std::string &path) {
    FILE *pipe = popen(("x86_64-w64-mingw32-objdump -p '" + path + "'").c_str(), "r");
    if (!pipe) return {"objdump did not start"};
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        const char *name = strstr(line, "DLL Name: ");
        if (name) names.insert(std::string(name + 10, strcspn(name + 10, "\r\n")));
    }
    if (pclose(pipe) != 0) names.insert("objdump failed");
    return names;
}

TEST(WindowsBuild, ImportsOnlySystemLibraries) {
    EXPECT_EQ(imported_dlls(QUELLBEAM_EXE),
              (std::set<std::string>{"KERNEL32.dll", "USER32.dll", "msvcrt.dll"}));
}

// libmosquitto and the compiler's runtime are in the .exe: the programs that
// speak MQTT need no DLL beyond Windows' own, the network's among them.
TEST(WindowsBuild, TheProgramsWithMqttImportOnlyWindowsOwnLibraries) {
    const std::set<std::string> windows_own{"ADVAPI32.dll", "KERNEL32.dll", "USER32.dll",
                                            "WS2_32.dll", "msvcrt.dll"};
    for (const char *program : {QUELLBEAM_DECODE_EXE, QUELLBEAM_SENDERS_EXE}) {
        std::set<std::string> names = imported_dlls(program);
        for (const std::string &name : names)
            EXPECT_EQ(windows_own.count(name), 1u) << program << " imports " << name;
        EXPECT_EQ(names.count("KERNEL32.dll"), 1u) << program;
    }
}

// The usage text of the Linux build for args, whose tests check it word for
// word, with every line ending in CR LF.
static std::string linux_usage(const std::vector<std::string> &args) {
    std::vector<std::string> native{QUELLBEAM_LINUX};
    native.insert(native.end(), args.begin(), args.end());
    RUN_T linux_run = start(native);
    if (!wait_exit(linux_run)) return "the Linux build did not end";
    std::string expected;
    for (char c : linux_run.output)
        expected += c == '\n' ? "\r\n" : std::string(1, c);
    return expected;
}

// The usage text is the one of the Linux build.
TEST(CommandLine, UsageTextAndStatus) {
    std::vector<std::string> cases[] = {{}, {"-title", "Front door", "-interval", "7"}, {"-x"}};
    for (const auto &args : cases) {
        RUN_T run = start_exe(args);
        ASSERT_TRUE(wait_exit(run, WINE_MS));
        EXPECT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), 1);
        EXPECT_EQ(run.output, linux_usage(args));
        EXPECT_EQ(run.errors, "");
    }
}

TEST(CommandLine, MissingPortIsOneLineAndStatusZero) {
    (void)unlink((prefix + "/dosdevices/com9").c_str());
    RUN_T run = start_exe({"COM9"});
    ASSERT_TRUE(wait_exit(run, WINE_MS));
    EXPECT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_TRUE(all_stamped(lines(run.output))) << run.output;
    EXPECT_EQ(strip_stamps(lines(run.output)),
              "[ERROR] open(\"\\\\.\\COM9\"): No such file or directory\n");
    EXPECT_EQ(run.errors, "");
}

// The zip of make windows-zip holds quellbeam.exe, quellbeam-decode.exe,
// quellbeam-senders.exe, README.txt and the licences of the libraries that
// the programs hold (the JSON reader, libmosquitto and libmicrohttpd, with
// where libmicrohttpd's source is), and nothing else.
// Unpacked into a folder of its own, the .exe runs from there, and the
// README is plain ASCII text with CR LF line ends that covers what a Windows
// user needs.
TEST(WindowsZip, UnpacksAndRuns) {
    std::string folder = scratch + "/unpacked";
    ASSERT_TRUE(quiet("unzip -q '" QUELLBEAM_WINDOWS_ZIP "' -d '" + folder + "'"));
    FILE *pipe = popen(("cd '" + folder + "' && find . -mindepth 1 | sort").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string entries;
    char line[512];
    while (fgets(line, sizeof line, pipe))
        entries += line;
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(entries, "./README.txt\n./libmicrohttpd-COPYING.txt\n./libmicrohttpd-copyright.txt\n"
                       "./libmicrohttpd-source.txt\n./mosquitto-edl-v10.txt\n"
                       "./mosquitto-epl-v20.txt\n./mosquitto-license.txt\n"
                       "./quellbeam-decode.exe\n./quellbeam-senders.exe\n./quellbeam.exe\n"
                       "./rapidjson-copyright.txt\n./tomlplusplus-copyright.txt\n");

    RUN_T usage = start({"wine", folder + "/quellbeam.exe"}, folder);
    ASSERT_TRUE(wait_exit(usage, WINE_MS));
    EXPECT_TRUE(WIFEXITED(usage.status));
    EXPECT_EQ(WEXITSTATUS(usage.status), 1);
    EXPECT_EQ(usage.output, linux_usage({}));
    EXPECT_EQ(usage.errors, "");

    std::string readme = read_file(folder + "/README.txt");
    ASSERT_FALSE(readme.empty());
    for (size_t i = 0; i < readme.size(); i++) {
        unsigned char c = (unsigned char)readme[i];
        ASSERT_TRUE(c == '\r' || c == '\n' || (c >= 32 && c < 127))
            << "byte " << i << ": " << (int)c;
        bool bare_lf = c == '\n' && (i == 0 || readme[i - 1] != '\r');
        bool bare_cr = c == '\r' && (i + 1 == readme.size() || readme[i + 1] != '\n');
        ASSERT_FALSE(bare_lf || bare_cr) << "a line end without CR LF at byte " << i;
    }
    const char *const topics[] = {
        "Ports (COM & LPT)",
        "quellbeam COM3",
        "-shell command",
        "-title text",
        "-interval seconds",
        "-dump",
        "${TIM}",
        "${PWR}",
        "${PKT}",
        "${AD1} to ${AD4}",
        "cmd.exe",
        "-shell \">> bursts.csv echo",
        "What it prints",
        "[ERROR] read(): ",
        "quellbeam.txt",
        "message box",
        "quellbeam-decode -csv",
        "quellbeam-senders -live",
        "Home Assistant and MQTT",
        "This build has no TLS",
        "-mqtt-password-file",
        "QUELLBEAM_MQTT_PASSWORD",
        "quellbeam-senders -subscribe",
        "mosquitto-edl-v10.txt",
        "libmicrohttpd-COPYING.txt",
        "snapshot.debian.org/package/libmicrohttpd/",
        "libmicrohttpd-0.9.75.tar.gz",
        "relink the programs with a changed libmicrohttpd",
    };
    for (const char *topic : topics)
        EXPECT_NE(readme.find(topic), std::string::npos) << "README.txt does not tell of " << topic;
}

class Port : public ::testing::Test {
  protected:
    PTY_T pty;
    RUN_T run;
    std::string dir;

    void SetUp() override {
        pty = open_pty();
        dir = scratch + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        std::string link = prefix + "/dosdevices/com5";
        (void)unlink(link.c_str());
        ASSERT_EQ(symlink(pty.path.c_str(), link.c_str()), 0);
    }
    void TearDown() override {
        stop(run);
        close_pty(pty);
    }

    // Starts the monitor on COM5 in dir and returns once it reads the port.
    // It drops what came before its settings were complete, which Wine does
    // not show on the terminal; probe lines of growing length are sent until
    // one comes back, then everything up to the last probe's report is
    // dropped from the output.
    void start_port(const std::vector<std::string> &extra = {},
                    const std::vector<std::string> &env = {}) {
        std::vector<std::string> args{PORT};
        args.insert(args.end(), extra.begin(), extra.end());
        run = start_exe(args, dir, env);
        ASSERT_TRUE(wait_configured(pty, WINE_MS)) << "the monitor never configured " << pty.path;
        int sent = 0;
        while (sent < 20) {
            send(pty, ":" + std::string((size_t)++sent, 'S') + "\r\n");
            if (read_until(run, "invalid packet length = ", 250)) break;
        }
        std::string last = "invalid packet length = " + std::to_string(sent) + "\r\n";
        ASSERT_TRUE(read_until(run, last, WINE_MS)) << run.output;
        run.output.erase(0, run.output.find(last) + last.size());
    }
    void packet() {
        send(pty, ":" + GOOD + "\r\n");
    }
    // Ends the run by hanging up the terminal, and returns its output.
    std::string hang_up() {
        close_master(pty);
        EXPECT_TRUE(wait_exit(run, 5000));
        return lines(run.output);
    }
    std::string log() {
        return read_file(dir + "/quellbeam.txt");
    }
    // Writes bytes to the port as fast as the monitor takes them, reading
    // what it prints meanwhile, so that neither waits for the other. False
    // once the port has taken nothing for as long as a Wine program may
    // stall.
    bool feed(const std::string &bytes) {
        int flags = fcntl(pty.master, F_GETFL);
        (void)fcntl(pty.master, F_SETFL, flags | O_NONBLOCK);
        size_t done = 0;
        auto progress = std::chrono::steady_clock::now();
        while (done < bytes.size() && ms_since(progress) < WINE_MS) {
            ssize_t n = write(pty.master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += (size_t)n;
                progress = std::chrono::steady_clock::now();
            } else {
                (void)read_until(run, "\x01", 10); // never printed: reads for 10 ms
            }
        }
        (void)fcntl(pty.master, F_SETFL, flags);
        return done == bytes.size();
    }
};

TEST_F(Port, EchoesLinesAndReportsBadOnes) {
    start_port();
    std::string bad_sum = GOOD;
    bad_sum[47] = bad_sum[47] == 'F' ? '0' : (char)(bad_sum[47] + 1);
    send(pty, "noise\r\n:" + GOOD + "\r\n:" + bad_sum + "\r\n:0123\r\n:" + std::string(300, 'A') +
                  "\r\n:" + GOOD + "\n:END\r\n");
    ASSERT_TRUE(read_until(run, "END\r\n")) << run.output;
    std::string output = hang_up();
    EXPECT_TRUE(all_stamped(output)) << output;
    EXPECT_EQ(strip_stamps(output), GOOD + "\n" + bad_sum + "\n" +
                                        "[ERROR] invalid check-sum = 01\n"
                                        "0123\n"
                                        "[ERROR] invalid packet length = 4\n"
                                        "[ERROR] invalid packet length = 256\n" +
                                        GOOD +
                                        "\nEND\n[ERROR] invalid packet length = 3\n"
                                        "[ERROR] read(): Input/output error\n");
    EXPECT_EQ(run.errors, "");
}

// Bytes that the runtime's text mode would take for the end of the file
// (0x1A) or hold back (a lone CR) reach the monitor like any other: the good
// packet after them is echoed at once and counted.
TEST_F(Port, EndOfFileByteAndLoneCarriageReturn) {
    start_port({"-interval", "0", "-shell", "cmd /c exit ${PKT}"});
    send(pty, ":01\x1A"
              "23\r\n:" +
                  GOOD + "\r");
    ASSERT_TRUE(read_until(run, "] " + GOOD + "\r\n")) << run.output;
    ASSERT_TRUE(read_until(run, ") = 1\r\n", WINE_MS)) << run.output;
    EXPECT_EQ(strip_stamps(lines(run.output)), "01\n"
                                               "[ERROR] invalid packet length = 2\n" +
                                                   GOOD + "\nsystem(\"cmd /c exit 1\") = 1\n");
}

// The far side going away ends the monitor with one read error and status 0.
TEST_F(Port, HangUpEndsTheProgram) {
    start_port();
    packet();
    ASSERT_TRUE(read_until(run, GOOD + "\r\n"));
    auto begin = std::chrono::steady_clock::now();
    std::string output = hang_up();
    EXPECT_LT(ms_since(begin), 3000);
    EXPECT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(strip_stamps(output), GOOD + "\n[ERROR] read(): Input/output error\n");
    EXPECT_EQ(run.errors, "");
}

// Wine turns SIGINT into Ctrl-C. The monitor ends within the second that a
// read waits at most, and as the runtime ends a program on SIGINT: status 3.
TEST_F(Port, CtrlCEndsTheProgram) {
    start_port();
    packet();
    ASSERT_TRUE(read_until(run, GOOD + "\r\n"));
    auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(run.pid, SIGINT), 0);
    ASSERT_TRUE(wait_exit(run, 5000));
    EXPECT_LT(ms_since(begin), 2000);
    EXPECT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 3);
    EXPECT_EQ(strip_stamps(lines(run.output)), GOOD + "\n");
    EXPECT_EQ(run.errors, "");
}

TEST_F(Port, SilenceCostsNoCpu) {
    start_port();
    double before = process_cpu_seconds(run.pid);
    usleep(3000 * 1000);
    EXPECT_LT(process_cpu_seconds(run.pid) - before, 0.1);
    EXPECT_EQ(waitpid(run.pid, &run.status, WNOHANG), 0) << "the monitor ended on a quiet line";
    // Lines still come through after the quiet seconds.
    packet();
    EXPECT_TRUE(read_until(run, GOOD + "\r\n"));
}

// The dump lines carry no stamp; every entry of the log does, and as each
// dump template ends in a line feed an empty line follows it. The log is a
// text file: its lines end in CR LF.
TEST_F(Port, DumpedPacketOnConsoleAndInTheLog) {
    start_port({"-dump"});
    packet();
    ASSERT_TRUE(read_until(run, "AD4 = 1024 mV\r\n")) << run.output;
    std::string dump;
    std::string expected_log;
    std::string stamp = run.output.substr(0, 22);
    for (const char *line : DUMP_LINES) {
        dump += std::string(line) + "\n";
        expected_log += stamp + line + "\r\n\r\n";
    }
    EXPECT_EQ(strip_stamps(hang_up()), GOOD + "\n" + dump + "[ERROR] read(): Input/output error\n");
    EXPECT_EQ(log(), expected_log);
}

// The command runs through cmd.exe; its exit status is reported as it is.
TEST_F(Port, BurstRunsTheCommandWithItsStatus) {
    start_port({"-interval", "1", "-shell", "cmd /c exit 3"});
    for (int i = 0; i < 3; i++)
        packet();
    ASSERT_TRUE(read_until(run, "system(\"cmd /c exit 3\") = 3\r\n", WINE_MS)) << run.output;
    std::string output = lines(run.output);
    std::string stamp = output.substr(0, 22);
    EXPECT_EQ(output, stamp + GOOD + "\n" + stamp + GOOD + "\n" + stamp + GOOD + "\n" + stamp +
                          "system(\"cmd /c exit 3\") = 3\n");
    EXPECT_EQ(log(), stamp + "cmd /c exit 3\r\n");
    EXPECT_EQ(run.errors, "");
}

// A good packet line with its own supply voltage and time stamp, so that
// every line and every message differs.
static std::string packet_with(int millivolts, int stamp) {
    std::vector<unsigned char> bytes = GOOD_BYTES;
    bytes[10] = (unsigned char)(stamp >> 8);
    bytes[11] = (unsigned char)stamp;
    bytes[13] = (unsigned char)(millivolts >> 8);
    bytes[14] = (unsigned char)millivolts;
    return packet_line(bytes);
}

// The message of a burst whose last packet came at stamp ("[YYYY-MM-DD
// HH:MM:SS] ") with the supply voltage of packet_with.
static std::string message(const std::string &stamp, int millivolts) {
    return stamp + std::to_string(millivolts) + " mV, 120 (-56 dBm)";
}

// The stamp of the console line that ends with text.
static std::string stamp_of(const std::string &output, const std::string &text) {
    size_t end = output.rfind("] " + text + "\r\n");
    return end == std::string::npos || end < 20 ? "" : output.substr(end - 20, 22);
}

// The message box is a real window on the virtual display, shown on a thread
// of its own: while it is up the monitor reads on, far more than the port's
// driver holds (4 KiB, some 80 lines), and the next burst's box takes its
// place. The interval leaves the checks seconds to look at the first box
// after the lines before the second burst ends.
TEST_F(Port, MessageBoxLetsTheMonitorReadOnAndTheNextBurstReplacesIt) {
    std::string title = "quellbeam lines " + std::to_string(getpid());
    start_port({"-interval", "3", "-title", title});
    packet();
    ASSERT_TRUE(read_until(run, GOOD + "\r\n"));
    std::vector<std::string> first;
    ASSERT_TRUE(eventually([&] { return (first = box_windows(title)).size() == 1; })) << run.output;
    std::string first_stamp = stamp_of(run.output, GOOD);
    std::string first_message = message(first_stamp, 3000);
    ASSERT_TRUE(eventually([&] {
        return box_texts(title) == std::vector<std::string>{first_message};
    })) << "boxes: "
        << testing::PrintToString(box_texts(title));

    // 3,000 packets at once, 150 KB.
    const int count = 3000;
    std::string bytes, sent;
    for (int i = 0; i < count; i++) {
        bytes += ":" + packet_with(4001 + i, i) + "\r\n";
        sent += packet_with(4001 + i, i) + "\n";
    }
    std::string last = packet_with(4000 + count, count - 1);
    ASSERT_TRUE(feed(bytes)) << "the monitor stopped reading after "
                             << split_lines(run.output).size() << " lines";
    ASSERT_TRUE(read_until(run, last + "\r\n")) << split_lines(run.output).size() << " lines";
    std::string output = lines(run.output);
    EXPECT_TRUE(all_stamped(output));
    EXPECT_EQ(strip_stamps(output), GOOD + "\n" + sent);
    EXPECT_EQ(box_windows(title), first) << "the first box went before its time";
    EXPECT_EQ(box_texts(title), std::vector<std::string>{first_message});

    // The second burst's box replaces the first: one box on the screen,
    // showing the new text.
    std::string second_stamp = stamp_of(run.output, last);
    std::string second_message = message(second_stamp, 4000 + count);
    ASSERT_TRUE(eventually([&] {
        return box_texts(title) == std::vector<std::string>{second_message};
    })) << "boxes: "
        << testing::PrintToString(box_texts(title));
    std::vector<std::string> second = box_windows(title);
    ASSERT_EQ(second.size(), 1u) << "windows: " << testing::PrintToString(second);
    EXPECT_EQ(log(), first_stamp + first_message + "\r\n" + second_stamp + second_message + "\r\n");
    EXPECT_EQ(run.errors, "");
}

// Dismissed, the box goes, and the monitor, which never waited for it, still
// reads. The user's click on OK is pressed inside Windows: a key sent through
// X is lost when it comes before Wine has given the box the keyboard focus.
TEST_F(Port, BurstShowsAMessageBoxThatTheUserDismisses) {
    std::string title = "quellbeam box " + std::to_string(getpid());
    start_port({"-interval", "0", "-title", title});
    packet();
    ASSERT_TRUE(read_until(run, GOOD + "\r\n")) << run.output;
    std::string stamp = run.output.substr(0, 22);
    std::vector<std::string> shown{message(stamp, 3000)};
    ASSERT_TRUE(eventually([&] { return box_texts(title) == shown; }))
        << "boxes: " << testing::PrintToString(box_texts(title));
    std::vector<std::string> found = box_windows(title);
    ASSERT_EQ(found.size(), 1u) << "windows: " << testing::PrintToString(found);
    // A line that comes while the box is up is echoed at once.
    send(pty, ":ABC\r\n");
    ASSERT_TRUE(read_until(run, "length = 3\r\n", 5000)) << run.output;
    EXPECT_EQ(box_windows(title), found);
    ASSERT_EQ(press_ok(title), shown);
    EXPECT_TRUE(eventually([&] { return box_windows(title).empty(); })) << "the box is still there";
    EXPECT_EQ(box_texts(title), std::vector<std::string>{});
    EXPECT_EQ(strip_stamps(lines(run.output)), GOOD + "\nABC\n[ERROR] invalid packet length = 3\n");
    EXPECT_EQ(log(), stamp + message(stamp, 3000) + "\r\n");
    run.output.clear();
    packet();
    EXPECT_TRUE(read_until(run, "] " + GOOD + "\r\n"));
    EXPECT_EQ(run.errors, "");
}

// However the monitor ends, by the far side closing the port or by Ctrl-C,
// it closes the box still open, and ends as it would without one.
class BoxAtTheEnd : public Port {
  protected:
    void end_with_box_open(const std::string &how, int status, const std::string &last_line) {
        std::string title = "quellbeam end " + std::to_string(getpid());
        start_port({"-interval", "0", "-title", title});
        packet();
        ASSERT_TRUE(read_until(run, GOOD + "\r\n"));
        ASSERT_TRUE(eventually([&] { return box_windows(title).size() == 1; })) << run.output;
        if (how == "hang-up")
            close_master(pty);
        else
            ASSERT_EQ(kill(run.pid, SIGINT), 0);
        ASSERT_TRUE(wait_exit(run, 5000));
        EXPECT_TRUE(WIFEXITED(run.status));
        EXPECT_EQ(WEXITSTATUS(run.status), status);
        EXPECT_EQ(strip_stamps(lines(run.output)), GOOD + "\n" + last_line);
        EXPECT_EQ(box_windows(title), std::vector<std::string>{}) << "a box was left";
        EXPECT_EQ(box_texts(title), std::vector<std::string>{});
        EXPECT_EQ(run.errors, "");
    }
};

TEST_F(BoxAtTheEnd, HangUp) {
    end_with_box_open("hang-up", 0, "[ERROR] read(): Input/output error\n");
}

TEST_F(BoxAtTheEnd, CtrlC) {
    end_with_box_open("Ctrl-C", 3, "");
}

// Without a display no box can be shown: the message goes to the console.
TEST_F(Port, WithoutADisplayTheMessageGoesToTheConsole) {
    start_port({"-interval", "0", "-title", "Front door"}, {"DISPLAY"});
    packet();
    ASSERT_TRUE(read_until(run, "Front door: ", WINE_MS)) << run.output;
    ASSERT_TRUE(read_until(run, " dBm)\r\n", 5000)) << run.output;
    std::string stamp = run.output.substr(0, 22);
    EXPECT_EQ(lines(run.output),
              stamp + GOOD + "\n" + stamp + "Front door: " + message(stamp, 3000) + "\n");
    EXPECT_EQ(log(), stamp + message(stamp, 3000) + "\r\n");
}
