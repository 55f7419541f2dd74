// A fixture with the receive loop's state at its start, in a scratch
// directory, fed bytes at chosen times.
#pragma once

#include <stdint.h>

#include <string>

#include "app/receive.h"
#include "scratch_dir.h"

class MonitorState : public ScratchDir {
  protected:
    OPTIONS_T options = {};
    MONITOR_T monitor;

    void SetUp() override {
        ScratchDir::SetUp();
        options.title = "quellbeam";
        options.interval = 15;
        monitor_start(&monitor, &options);
    }

    // Feeds the stream at time now and returns what went to standard output.
    std::string feed(const std::string &stream, int64_t now) {
        return capture_output([&] {
            for (unsigned char byte : stream)
                take_byte(&monitor, byte, now);
        });
    }
};
