// quellbeam-decode's reading of console output on arbitrary bytes: lines,
// echoes, times and both record forms, and the JSON records read back.
// Beyond crashes it checks these properties: the echo of a valid packet
// placed anywhere in noise, after a line end, always gives the record of that
// packet, and every record fits and reads back as itself; the lines read in
// blocks are those read byte by byte; the times that zone_iso_time learns
// are those that the C library gives; and every line that reads as a JSON
// record gives a record that reads back alike, while a line that does not
// begin as an object is never taken for one.
//
// Input: 23 record bytes, two bytes that place the echo within the noise,
// then the noise.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz_setup.h"
#include "tools/capture/json_record.h"
#include "tools/capture/record.h"

enum { HEAD = 25, LIMIT = 65536 };

static char input[LIMIT + 128];

// The echo line for 23 bytes plus the checksum that makes them sum to 0.
static size_t planted_echo(const uint8_t *bytes, char *line) {
    static const char STAMP[] = "\n[2026-12-22 05:24:07] ";
    QUELLBEAM_T record;
    memcpy(&record, bytes, 23);
    // encode takes the multi-byte fields in host order, as decode leaves them.
    record.RID =
        (uint32_t)bytes[5] << 24 | (uint32_t)bytes[6] << 16 | (uint32_t)bytes[7] << 8 | bytes[8];
    record.TMS = (uint16_t)(bytes[10] << 8 | bytes[11]);
    record.PWR = (uint16_t)(bytes[13] << 8 | bytes[14]);
    memcpy(line, STAMP, sizeof STAMP - 1);
    size_t length = sizeof STAMP - 1;
    length += (size_t)encode(line + length, PACKET_TEXT_LENGTH + 1, &record);
    line[length++] = '\n';
    return length;
}

// The JSON record of echo reads back as that record; with the library, as
// the same record.
static void check_json_again(const ECHO_T *echo) {
    char record[RECORD_SIZE], again_record[RECORD_SIZE];
    int length = format_record(record, sizeof record, FORM_JSON, echo);
    if (length <= 0) abort();
    ECHO_T again;
    JSON_LINE read = read_json_record(record, (size_t)length - 1, &again);
    if (read != (json_records_read() ? JSON_RECORD : JSON_REFUSED)) abort();
    if (read != JSON_RECORD) return;
    if (format_record(again_record, sizeof again_record, FORM_JSON, &again) != length) abort();
    if (strcmp(record, again_record) != 0) abort();
}

// Any line: JSON_NONE exactly when it does not begin as an object, and a
// record read from it as good as one made.
static void check_json_line(const LINE_T *line) {
    if (line->length > LINE_CAPACITY) return;
    ECHO_T echo;
    JSON_LINE read = read_json_record(line->text, line->length, &echo);
    if ((read == JSON_NONE) == begins_as_object(line->text, line->length)) abort();
    if (read == JSON_RECORD) check_json_again(&echo);
}

// What has been learnt of the zone (UTC) outlives a run, as in a long capture.
static ZONE_T zone;

// Every record is formed whole, and the learnt time is the C library's;
// true when the record is the planted packet's.
static bool handle(const LINE_T *line, const char *planted) {
    check_json_line(line);
    ECHO_T echo, learnt;
    bool valid = read_echo(line, &echo);
    if (zone_read_echo(&zone, line, &learnt) != valid) abort();
    if (!valid) return false;
    if (strcmp(learnt.time, echo.time) != 0) abort();
    char record[RECORD_SIZE];
    if (format_record(record, sizeof record, FORM_JSON, &echo) <= 0) abort();
    if (format_record(record, sizeof record, FORM_CSV, &echo) <= 0) abort();
    check_json_again(&echo);
    char text[PACKET_TEXT_LENGTH + 1];
    if (encode(text, sizeof text, &echo.packet) != PACKET_TEXT_LENGTH) abort();
    return strcmp(echo.time, "2026-12-22T05:24:07+00:00") == 0 &&
           memcmp(text, planted + 23, PACKET_TEXT_LENGTH) == 0;
}

// FNV-1a, over the lines so far: the two readings must agree line for line.
static const uint64_t HASH_START = 14695981039346656037u;
static const uint64_t HASH_PRIME = 1099511628211u;

// The hash of the lines so far and the line that just ended.
static uint64_t hash_line(uint64_t hash, const LINE_T *line) {
    for (size_t i = 0; i < line->length; i++)
        hash = (hash ^ (unsigned char)line->text[i]) * HASH_PRIME;
    return (hash ^ line->length) * HASH_PRIME;
}

// The lines of the input in blocks of a size that the placing bytes choose.
static uint64_t hash_of_blocks(const char *text, size_t size, size_t block) {
    LINE_T line = {};
    uint64_t hash = HASH_START;
    for (size_t at = 0; at < size;) {
        size_t end = at + block < size ? at + block : size;
        while (at < end) {
            bool ended = false;
            at += line_take(&line, text + at, end - at, &ended);
            if (ended) hash = hash_line(hash, &line);
        }
    }
    if (line_end(&line)) hash = hash_line(hash, &line);
    return hash;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < HEAD || size - HEAD > LIMIT) return 0;
    const uint8_t *noise = data + HEAD;
    size_t noise_size = size - HEAD;
    size_t at = (size_t)(data[23] << 8 | data[24]) % (noise_size + 1);
    char planted[128];
    size_t planted_size = planted_echo(data, planted);
    memcpy(input, noise, at);
    memcpy(input + at, planted, planted_size);
    memcpy(input + at + planted_size, noise + at, noise_size - at);
    size_t total = noise_size + planted_size;

    LINE_T line = {};
    bool found = false;
    uint64_t hash = HASH_START;
    for (size_t i = 0; i < total; i++) {
        if (!line_add(&line, (unsigned char)input[i])) continue;
        hash = hash_line(hash, &line);
        if (handle(&line, planted)) found = true;
    }
    if (line_end(&line)) {
        hash = hash_line(hash, &line);
        if (handle(&line, planted)) found = true;
    }
    if (!found) abort();
    if (hash_of_blocks(input, total, 1 + at % 97) != hash) abort();
    return 0;
}
