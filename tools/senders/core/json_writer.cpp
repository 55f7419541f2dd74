// Built with RapidJSON only; without it, nothing.
#if QUELLBEAM_RAPIDJSON

#include "tools/senders/core/json_writer.h"

#include <new>

enum { LEVEL_DEPTH = 8 }; // a config's deepest: its device's identifiers

alignas(8) static unsigned char level_space[512];
alignas(POOL_T) static unsigned char pool_space[sizeof(POOL_T)];
alignas(WRITER_T) static unsigned char writer_space[sizeof(WRITER_T)];

WRITER_T *json_writer(JSON_TEXT_T *output) {
    static POOL_T *const pool = new (pool_space) POOL_T(level_space, sizeof level_space);
    static WRITER_T *const writer = new (writer_space) WRITER_T(pool, LEVEL_DEPTH);
    writer->Reset(*output);
    return writer;
}

#endif
