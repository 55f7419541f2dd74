// RapidJSON's writer for the files of quellbeam-senders that write JSON (the
// senders' objects, Home Assistant's configs), into a buffer of the
// caller's: what does not fit is known as full, never written beyond it,
// and the writer's one need of memory, its stack of open objects and
// arrays, is taken once from a pool on a buffer of ours, not from the heap.
// For files built with RapidJSON only.
#pragma once

#include <stddef.h>

#include <rapidjson/writer.h>

// The JSON goes into the caller's buffer; full when it did not fit.
struct JSON_TEXT_T {
    typedef char Ch;
    char *text;
    size_t size;
    size_t length;
    bool full;

    void Put(char c) {
        if (length + 1 < size)
            text[length++] = c;
        else
            full = true;
    }
    void Flush() {}
};

typedef rapidjson::MemoryPoolAllocator<> POOL_T;
typedef rapidjson::Writer<JSON_TEXT_T, rapidjson::UTF8<>, rapidjson::UTF8<>, POOL_T> WRITER_T;

// json_writer - the one writer, made once and never destroyed, begun anew
//               on output
WRITER_T *json_writer(JSON_TEXT_T *output);
