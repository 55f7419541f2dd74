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
    std::string burst_window(const std::string &replaced = "") {
        return ::burst_window(run, pty, display, title, ":" + GOOD + "\r\n", replaced);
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
    // Dismissed with the keyboard, it goes away. The window is shown, and
    // takes the key once it has the focus, as it would for a person.
    ASSERT_TRUE(press_key(display, first.substr(0, first.find('\n')), "Return"));
    EXPECT_TRUE(wait_until([&] { return windows().empty(); })) << windows();
    // The next burst shows a new window.
    EXPECT_FALSE(burst_window().empty()) << run.output;
    EXPECT_EQ(run.errors, "");
}

TEST_F(Window, NewBurstReplacesAnOpenWindowAndNoneOutlivesTheMonitor) {
    run = start_on(pty, {"-interval", "0", "-title", title}, dir, {"DISPLAY=" + display.name});
    std::string first = burst_window();
    ASSERT_FALSE(first.empty()) << run.output;
    // The second burst closes the first window and opens one of its own.
    std::string second = burst_window(first);
    ASSERT_FALSE(second.empty()) << run.output;
    EXPECT_EQ(std::count(second.begin(), second.end(), '\n'), 1) << second;
    EXPECT_TRUE(wait_until([&] { return windows() == second; })) << windows();
    close_master(pty);
    ASSERT_TRUE(wait_exit(run));
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_TRUE(wait_until([&] { return windows().empty(); })) << "a window outlived the monitor";
}
