// Template expansion with arbitrary templates, records, times, counts and
// buffer sizes (0 and 1 included). The output must always be terminated,
// within size - 1, a prefix of what a larger buffer gets, and the cut flag
// must say whether it was cut.
//
// Input: 24 record bytes, 8 time bytes, 4 count bytes, 2 size bytes, then
// the template.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_setup.h"
#include "text/expand.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 38) return 0;
    QUELLBEAM_T record;
    memcpy(&record, data, sizeof record);
    int64_t time;
    memcpy(&time, data + 24, sizeof time);
    memcpy(&packets, data + 32, sizeof packets);
    size_t room = (size_t)(data[36] | data[37] << 8) % 1100;
    std::string pattern((const char *)data + 38, size - 38);

    // Exactly room bytes, so that any write past them is caught.
    std::vector<char> small(room ? room : 1);
    bool small_cut;
    int count =
        expand(room ? small.data() : nullptr, room, pattern.c_str(), time, &record, &small_cut);
    if (room == 0) {
        if (count != 0 || small_cut) abort();
        return 0;
    }
    if (count < 0 || (size_t)count > room - 1 || small[(size_t)count] != '\0') abort();
    if (strlen(small.data()) != (size_t)count) abort();

    std::vector<char> large(1 << 16);
    bool large_cut;
    int full = expand(large.data(), large.size(), pattern.c_str(), time, &record, &large_cut);
    if (memcmp(small.data(), large.data(), (size_t)count) != 0) abort();
    if (!large_cut && small_cut != (full > count)) abort();
    return 0;
}
