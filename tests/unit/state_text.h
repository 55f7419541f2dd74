// The state files of the unit tests (state_file.h): a fleet saved into the
// text of its file, texts parsed as state files, and a table of cases of
// the elements of one array field put into a saved text.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tools/senders/out/state_file.h"

inline std::string scratch_file(void) {
    char dir[] = "/tmp/quellbeam-state-XXXXXX";
    EXPECT_NE(mkdtemp(dir), nullptr);
    return std::string(dir) + "/state";
}

inline void remove_file(const std::string &path) {
    (void)unlink(path.c_str());
    (void)rmdir(path.substr(0, path.rfind('/')).c_str());
}

// The saved text of path, which is removed.
inline std::string taken_text(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    remove_file(path);
    return text;
}

// The text of the state file that state_save makes of fleet.
inline std::string saved_text(const FLEET_T *fleet) {
    std::string path = scratch_file();
    char why[512] = "";
    EXPECT_TRUE(state_save(path.c_str(), fleet, why, sizeof why)) << why;
    return taken_text(path);
}

// text parsed as a state file into fleet, which it begins.
inline bool parse_into(FLEET_T *fleet, const std::string &text, char *why, size_t size) {
    static char buffer[1 << 20];
    EXPECT_LT(text.size(), sizeof buffer);
    memcpy(buffer, text.data(), text.size());
    fleet_start(fleet);
    return state_parse(buffer, text.size(), fleet, why, size);
}

// The elements of an array field that a case puts into a file, and whether
// the file is then taken.
struct ELEMENTS_CASE_T {
    const char *what;
    std::string elements;
    bool taken;
};

// Each case's elements as those of the field name, in place of its field
// as text has it (was): the file taken or not as the case says, and what
// the field holds then in fleet (held) there exactly when it is taken.
template <size_t N>
void check_elements(const std::string &text, const std::string &was, const std::string &name,
                    const ELEMENTS_CASE_T (&cases)[N], FLEET_T *fleet,
                    bool (*held)(const FLEET_T *fleet)) {
    ASSERT_NE(text.find(was), std::string::npos) << text;
    char why[512] = "";
    for (const ELEMENTS_CASE_T &c : cases) {
        std::string changed = text;
        changed.replace(changed.find(was), was.size(), "\"" + name + "\":[" + c.elements + "]");
        EXPECT_EQ(parse_into(fleet, changed, why, sizeof why), c.taken) << c.what << ": " << why;
        EXPECT_EQ(held(fleet), c.taken) << c.what;
    }
}
