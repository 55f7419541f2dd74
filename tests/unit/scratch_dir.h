// A fixture that runs each test in a fresh directory of its own, in UTC, so
// that the activity log and time texts are the test's alone, and captures
// standard output.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <stdio.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "text/output.h"

class ScratchDir : public ::testing::Test {
  protected:
    std::string dir;
    std::string previous;

    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        char here[4096];
        previous = getcwd(here, sizeof here) ? here : "/";
        char name[] = "/tmp/quellbeam-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        ASSERT_EQ(chdir(name), 0);
    }
    void TearDown() override {
        if (chdir(previous.c_str()) != 0) return;
        std::string command = "rm -rf '" + dir + "'";
        (void)!system(command.c_str());
    }
    static std::string read_file(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Runs work and returns what it wrote to standard output.
    static std::string capture_output(const std::function<void()> &work) {
        fflush(stdout);
        int saved = dup(STDOUT_FILENO);
        FILE *file = tmpfile();
        dup2(fileno(file), STDOUT_FILENO);
        work();
        output_flush();
        dup2(saved, STDOUT_FILENO);
        close(saved);
        std::string text;
        rewind(file);
        for (int c; (c = fgetc(file)) != EOF;)
            text += (char)c;
        fclose(file);
        return text;
    }
    static void write_file(const std::string &path, const std::string &text) {
        std::ofstream(path, std::ios::binary) << text;
    }
};
