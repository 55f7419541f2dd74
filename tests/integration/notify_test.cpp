// The real binary: the dump, the activity log and the end-of-burst
// notification through the shell, a real window or the console.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>

#include "harness.h"
#include "monitor_fixture.h"

class Notification : public MonitorTest {};

TEST_F(Notification, DumpedPacketOnConsoleAndInTheLog) {
    run = start_on(pty, {"-dump"}, dir);
    packet();
    ASSERT_TRUE(read_until(run, "AD4 = 1024 mV\n"));
    close_master(pty);
    ASSERT_TRUE(wait_exit(run));
    EXPECT_EQ(strip_stamps(run.output),
              GOOD + "\n" + DUMP + "[ERROR] read(): Input/output error\n");
    // The dump lines carry no stamp; every entry of the log does, and as each
    // template ends in a line feed an empty line follows it.
    std::string expected_log;
    std::string stamp = run.output.substr(0, 22);
    for (size_t at = 0, end; (end = DUMP.find('\n', at)) != std::string::npos; at = end + 1)
        expected_log += stamp + DUMP.substr(at, end - at) + "\n\n";
    EXPECT_EQ(log(), expected_log);
}

TEST_F(Notification, BurstRunsTheCommandOnceWithItsCount) {
    run = start_on(pty, {"-interval", "1", "-shell", "echo burst of ${PKT} at ${TIM}"}, dir);
    for (int i = 0; i < 5; i++)
        packet();
    send(pty, ":0123\r\n");
    ASSERT_TRUE(read_until(run, "\") = 0\n", 6000)) << run.output;
    std::smatch m;
    std::string out = run.output;
    // The packets' echoes, then the command's own output, then its result,
    // stamped with the time of the last packet.
    std::regex shape(
        R"(((\[[-0-9: ]{19}\] )[0-9A-F]{48}\n){5})"
        R"(\[[-0-9: ]{19}\] 0123\n\[[-0-9: ]{19}\] \[ERROR\] invalid packet length = 4\n)"
        R"(burst of 5 at ([-0-9: ]{19})\n\[\3\] system\("echo burst of 5 at \3"\) = 0\n)");
    ASSERT_TRUE(std::regex_match(out, m, shape)) << out;
    EXPECT_EQ(m[2].str(), "[" + m[3].str() + "] ");
    EXPECT_EQ(log(), "[" + m[3].str() + "] echo burst of 5 at " + m[3].str() + "\n");

    // A new burst counts from 1; bad lines alone never notify.
    run.output.clear();
    packet();
    ASSERT_TRUE(read_until(run, "\") = 0\n", 6000));
    EXPECT_NE(run.output.find("burst of 1 at"), std::string::npos) << run.output;
    run.output.clear();
    send(pty, ":" + std::string(48, '1') + "\r\n:ABC\r\n");
    usleep(3500 * 1000);
    EXPECT_TRUE(read_until(run, "length = 3\n", 100));
    EXPECT_EQ(run.output.find("system("), std::string::npos) << run.output;
}

TEST_F(Notification, ReportsTheCommandsExitStatus) {
    run = start_on(pty, {"-interval", "0", "-shell", "exit 3"}, dir);
    packet();
    ASSERT_TRUE(read_until(run, "system(\"exit 3\") = 3\n", 4000)) << run.output;
    EXPECT_EQ(run.errors, "");
}

TEST_F(Notification, MessageFallsBackToTheConsole) {
    struct {
        const char *name;
        std::vector<std::string> env;
    } cases[] = {
        {"no display at all", {"DISPLAY", "WAYLAND_DISPLAY"}},
        {"a display that is not there", {"DISPLAY=:7391", "WAYLAND_DISPLAY"}},
        {"no dialog program", {"DISPLAY=:7391", "WAYLAND_DISPLAY", "PATH=/nonexistent"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        renew();
        run = start_on(pty, {"-interval", "0", "-title", "Front door"}, dir, c.env);
        packet();
        ASSERT_TRUE(read_until(run, "dBm)\n", 5000)) << run.output;
        std::regex shape(R"(\[([-0-9: ]{19})\] [0-9A-F]{48}\n)"
                         R"(\[\1\] Front door: \[\1\] 3000 mV, 120 \(-56 dBm\)\n)");
        EXPECT_TRUE(std::regex_match(run.output, shape)) << run.output;
        EXPECT_EQ(run.errors, "");
    }
}

// A real window on a virtual display, driven as a person would.
class Window : public Notification {
  protected:
    DISPLAY_T display;
    std::string title;

    void SetUp() override {
        Notification::SetUp();
        display = start_display();
        ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
        title = "quellbeam window test " + std::to_string(getpid());
    }
    void TearDown() override {
        Notification::TearDown();
        stop_display(display);
    }
    std::string windows() {
        return find_windows(display, title);
    }
    std::string burst_window() {
        return ::burst_window(run, pty, display, title, ":" + GOOD + "\r\n");
    }
};

TEST_F(Window, BurstShowsAWindowThatTheUserDismisses) {
    run = start_on(pty, {"-interval", "0", "-title", title}, dir, {"DISPLAY=" + display.name});
    std::string first = burst_window();
    ASSERT_FALSE(first.empty()) << run.output;
    // The monitor goes on reading while the window is open.
    run.output.clear();
    send(pty, ":ABC\r\n");
    EXPECT_TRUE(read_until(run, "ABC\n", 3000));
    // Dismissed with the keyboard, it goes away. A key that comes before the
    // dialog takes input is lost, as it would be for a person: press again.
    for (int i = 0; i < 100 && !windows().empty(); i++) {
        if (i % 20 == 0)
            xdotool(display,
                    "windowfocus --sync " + first.substr(0, first.find('\n')) + " key Return");
        usleep(50 * 1000);
    }
    EXPECT_EQ(windows(), "");
    // The next burst shows a new window.
    EXPECT_FALSE(burst_window().empty()) << run.output;
    EXPECT_EQ(run.errors, "");
}

TEST_F(Window, NewBurstReplacesAnOpenWindowAndNoneOutlivesTheMonitor) {
    run = start_on(pty, {"-interval", "0", "-title", title}, dir, {"DISPLAY=" + display.name});
    std::string first = burst_window();
    ASSERT_FALSE(first.empty()) << run.output;
    // The second burst closes the first window and opens one of its own.
    std::string open_windows;
    for (int attempt = 0; attempt < 2; attempt++) {
        usleep(1200 * 1000);
        size_t seen = run.output.size();
        packet();
        usleep(2500 * 1000);
        open_windows = windows();
        read_until(run, title + ": ", 100);
        if (run.output.find(title + ": ", seen) == std::string::npos) break;
    }
    EXPECT_EQ(std::count(open_windows.begin(), open_windows.end(), '\n'), 1) << open_windows;
    close_master(pty);
    ASSERT_TRUE(wait_exit(run));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    for (int i = 0; i < 40 && !windows().empty(); i++)
        usleep(50 * 1000);
    EXPECT_EQ(windows(), "") << "a window outlived the monitor";
}
