// quellbeam-senders -html on a capture that the input is, the way the
// program makes its report: the first reading into the fleet, the time axis
// fixed from it, the second reading into the series, the page written. The
// stamps of a mutated capture reach any span, forth and back, with any
// number of senders, so every bar, column and tick of the report is tried at
// its bounds. Beyond crashes it checks that the page is written whole and
// that no chart has more bars than a series holds (MAX_BARS), which the
// sanitizers cannot see when an index runs into the next member.
//
// Input: the capture file's bytes.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <time.h>

#include "fuzz_setup.h"
#include "link/packet.h"
#include "tools/senders/form/form.h"
#include "tools/senders/options.h"
#include "tools/senders/read/reading.h"
#include "tools/senders/report/series.h"

enum { HEAD = 8, LIMIT = 65536 };

// The far moments: 0000-01-01 to 2026-01-01.
static const int64_t EARLIEST = INT64_C(-62167219200), LATEST = INT64_C(1767225600);

// Command-line arguments, which parse_senders_options may reorder.
static char PROGRAM[] = "quellbeam-senders", HTML[] = "-html", REPORT[] = "report.html",
            CAPTURE[] = "capture.txt";
static const char END[] = "</html>\n";

static SENDERS_OPTIONS_T options;
static FLEET_T fleet;
static SNAPSHOT_T snapshot;

// The monitor's echo of a packet at time, in UTC (fuzz_setup), on a line of
// its own after whatever line the capture ends with; none for a time that
// the C library cannot convert.
static int far_echo(char *line, size_t size, int64_t time, uint32_t rid) {
    time_t t = (time_t)time;
    struct tm utc;
    if (!gmtime_r(&t, &utc)) return 0;
    QUELLBEAM_T packet = {};
    packet.RID = rid;
    packet.LQI = 100;
    packet.PWR = 2500;
    char digits[PACKET_TEXT_LENGTH + 1];
    (void)encode(digits, sizeof digits, &packet);
    return snprintf(line, size, "\n[%04d-%02d-%02d %02d:%02d:%02d] %s\n", utc.tm_year + 1900,
                    utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, digits);
}

static bool put(FILE *file, const void *bytes, size_t size) {
    return fwrite(bytes, 1, size, file) == size;
}

static bool write_capture(uint64_t head, const uint8_t *data, size_t size) {
    char far[128];
    int64_t moment = EARLIEST + (int64_t)((head >> 3) % (uint64_t)(LATEST - EARLIEST + 1));
    uint32_t rid = head & 4 ? 0x81000009 : 0x81000001;
    size_t length = head & 1 ? (size_t)far_echo(far, sizeof far, moment, rid) : 0;
    bool first = head & 2;
    FILE *file = fopen(CAPTURE, "wb");
    if (!file) return false;
    bool written = (!first || put(file, far, length)) && put(file, data, size) &&
                   (first || put(file, far, length));
    return fclose(file) == 0 && written;
}

// The report's file ends as every report does.
static bool ends_whole(FILE *page) {
    char tail[sizeof END] = "";
    return fseek(page, -(long)(sizeof END - 1), SEEK_END) == 0 &&
           fread(tail, 1, sizeof END - 1, page) == sizeof END - 1 && strcmp(tail, END) == 0;
}

// Every chart's span (data-span) is a whole number of its bars (data-bar),
// at most MAX_BARS of them.
static bool bars_within(FILE *page) {
    static const char SPAN[] = "data-span=\"", BAR[] = "data-bar=\"";
    char window[sizeof SPAN] = "";
    long long span = 0;
    rewind(page);
    for (int c; (c = getc(page)) != EOF;) {
        memmove(window, window + 1, sizeof window - 2);
        window[sizeof window - 2] = (char)c;
        long long value;
        bool is_span = strcmp(window, SPAN) == 0;
        if (!is_span && strcmp(window + sizeof SPAN - sizeof BAR, BAR) != 0) continue;
        if (fscanf(page, "%lld", &value) != 1) return false;
        if (is_span)
            span = value;
        else if (value <= 0 || span % value != 0 || span / value > MAX_BARS)
            return false;
    }
    return true;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < HEAD || size > LIMIT) return 0;
    uint64_t head = 0;
    for (int i = HEAD - 1; i >= 0; i--)
        head = head << 8 | data[i];
    if (!write_capture(head, data + HEAD, size - HEAD)) abort();
    char *argv[] = {PROGRAM, HTML, REPORT, CAPTURE, NULL};
    if (!parse_senders_options(&options, 4, argv)) abort();
    if (!html_form.start(&options, &fleet)) abort();
    fleet_start(&fleet);
    READING_T reading = {&fleet, &options, NULL, 0};
    if (!read_files(&reading)) abort();
    snapshot_start(&snapshot, &fleet, &options.limits, reading.now);
    if (!html_form.finish(&snapshot)) abort();
    FILE *page = fopen(REPORT, "rb");
    if (!page || !ends_whole(page) || !bars_within(page)) abort();
    fclose(page);
    return 0;
}
