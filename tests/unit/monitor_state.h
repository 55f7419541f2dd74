// A fixture with the receive loop's state at its start, in a scratch
// directory, fed bytes at chosen times.
#pragma once

#include <stdint.h>

#include <algorithm>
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

    // The same through take_bytes, as reads of at most read_size bytes.
    std::string feed_in_reads(const std::string &stream, int64_t now, size_t read_size) {
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(stream.data());
        return capture_output([&] {
            for (size_t at = 0; at < stream.size(); at += read_size)
                take_bytes(&monitor, bytes + at, (int)std::min(read_size, stream.size() - at), now);
        });
    }
};
