// The fixture of the integration tests: a fresh pseudo-terminal and scratch
// directory per test, the monitor started on them by the test, and all of it
// ended and removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "harness.h"

// A valid packet: LQI 120, RID 81020304, TMS 1234, PWR 3000 mV.
inline const std::string GOOD =
    packet_line({0x01, 0x02, 0x03, 0x04, 0x78, 0x81, 0x02, 0x03, 0x04, 0x05, 0x12, 0x34,
                 0x06, 0x0B, 0xB8, 0x00, 0x01, 0x0F, 0x10, 0x20, 0x30, 0x40, 0x1B});
// Its -dump lines.
inline const std::string DUMP = "LID = 01\nCMD = 02\nIDE = 03\nPVE = 04\nLQI = 120 (-56 dBm)\n"
                                "RID = 81020304\nRNM = 05\nTMS = 1234\nCNT = 06\nPWR = 3000 mV\n"
                                "DI  = 01\nDIM = 0F\nAD1 = 268 mV\nAD2 = 520 mV\nAD3 = 772 mV\n"
                                "AD4 = 1024 mV\n";

class MonitorTest : public ::testing::Test {
  protected:
    PTY_T pty;
    RUN_T run;
    std::string dir;

    void SetUp() override {
        pty = open_pty();
        dir = scratch_dir();
    }
    void TearDown() override {
        stop(run);
        close_pty(pty);
        (void)!system(("rm -rf '" + dir + "'").c_str());
    }
    // A new terminal for the next case of a table, the last monitor ended.
    void renew() {
        stop(run);
        close_pty(pty);
        pty = open_pty();
    }
    void packet() {
        send(pty, ":" + GOOD + "\r\n");
    }
    std::string log() {
        return read_file(dir + "/quellbeam.txt");
    }
};
