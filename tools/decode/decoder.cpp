// quellbeam-decode: every valid packet of the monitor's console output as a
// JSON object or a CSV row. The records leave in blocks of 64 KiB, and
// whatever is held whenever the input has nothing more at hand, so that a
// pipeline passes each packet on before the decoder waits for the next.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "platform/streams.h"
#include "tools/capture/input.h"
#include "tools/capture/record.h"

enum { STATUS_DONE = 0, STATUS_USAGE = 1, STATUS_TROUBLE = 2, OUTPUT_SIZE = 65536 };

// GO_ON: all done so far; OUTPUT_GONE: the reader went away (a broken pipe).
enum OUTCOME { GO_ON, INPUT_FAILED, OUTPUT_GONE, OUTPUT_FAILED };

struct DECODE_OPTIONS_T {
    RECORD_FORM form;
    bool files; // file names given: standard input is not read
};

// The input being read, what has been learnt of the time zone over all of
// them, and the records not yet written.
static INPUT_T input;
static ZONE_T zone;
static char output[OUTPUT_SIZE];
static size_t output_used;

static void print_usage(void) {
    static const char USAGE[] =
        "QuellBeam Decoder, Version 1.0\n"
        "Copyright (c) 2026 the quellbeam developers\n"
        "\n"
        "Usage: quellbeam-decode [options] [capture-file ...]\n"
        "\n"
        "  options: -json             ... one JSON object a line. (*default)\n"
        "           -csv              ... CSV with a header row.\n"
        "\n"
        "  Reads the monitor's console output from the files, or from standard input\n"
        "  when none is named, and writes one record for every valid packet.\n"
        "\n";
    (void)fputs(USAGE, stdout);
    (void)fflush(stdout);
}

// Options and file names in any order, a later option overriding an
// earlier one; anything else that begins with "-", a bare "-" included, is
// faulty, as in the monitor.
static bool parse_decode_options(DECODE_OPTIONS_T *options, int argc, char **argv) {
    options->form = FORM_JSON;
    options->files = false;
    bool faulty = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] != '-')
            options->files = true;
        else if (strcmp(arg, "-csv") == 0)
            options->form = FORM_CSV;
        else if (strcmp(arg, "-json") == 0)
            options->form = FORM_JSON;
        else
            faulty = true;
    }
    return !faulty;
}

// Writes out every record held.
static OUTCOME write_out(void) {
    if (output_used == 0) return GO_ON;
    int written = console_write(output, output_used);
    output_used = 0;
    if (written == 0) return GO_ON;
    return errno == EPIPE ? OUTPUT_GONE : OUTPUT_FAILED;
}

// Holds size bytes, writing out every OUTPUT_SIZE of them as they fill up.
static OUTCOME put_out(const char *data, size_t size) {
    while (size > 0) {
        size_t part = sizeof output - output_used;
        if (part > size) part = size;
        memcpy(output + output_used, data, part);
        output_used += part;
        data += part;
        size -= part;
        if (output_used < sizeof output) return GO_ON;
        OUTCOME outcome = write_out();
        if (outcome != GO_ON) return outcome;
    }
    return GO_ON;
}

static OUTCOME handle_line(const LINE_T *line, RECORD_FORM form) {
    ECHO_T echo;
    if (!zone_read_echo(&zone, line, &echo)) return GO_ON;
    char record[RECORD_SIZE];
    int length = format_record(record, sizeof record, form, &echo);
    return put_out(record, (size_t)length);
}

// The system's reason for the failure just now, with the records so far
// written out before the message about it, so that the two keep their order
// where they meet (2>&1).
static const char *reason_after_records(void) {
    int error = errno;
    OUTCOME outcome = write_out();
    (void)outcome; // a reader gone or a failed write shows at the next write
    return strerror(error);
}

// name is NULL for standard input.
static OUTCOME decode_stream(int fd, const char *name, RECORD_FORM form) {
    input_start(&input, fd);
    for (;;) {
        OUTCOME outcome = GO_ON;
        switch (input_next(&input)) {
        case INPUT_LINE:
            outcome = handle_line(&input.line, form);
            break;
        case INPUT_IDLE:
            // The next read may wait: the records held so far leave first.
            outcome = write_out();
            break;
        case INPUT_END:
            return GO_ON;
        case INPUT_ERROR:
            if (name)
                (void)fprintf(stderr, "quellbeam-decode: read(\"%s\"): %s\n", name,
                              reason_after_records());
            else
                (void)fprintf(stderr, "quellbeam-decode: read(): %s\n", reason_after_records());
            return INPUT_FAILED;
        }
        if (outcome != GO_ON) return outcome;
    }
}

static OUTCOME decode_file(const char *path, RECORD_FORM form) {
    int fd = stream_open(path);
    if (fd < 0) {
        (void)fprintf(stderr, "quellbeam-decode: open(\"%s\"): %s\n", path, reason_after_records());
        return INPUT_FAILED;
    }
    OUTCOME outcome = decode_stream(fd, path, form);
    stream_close(fd); // only read from: nothing to lose
    return outcome;
}

// The records still held leave. Status 2 when an input could not be read or
// the output not written; a reader that went away is a normal end.
static int finish(OUTCOME outcome, bool trouble) {
    if (outcome != OUTPUT_GONE && outcome != OUTPUT_FAILED) {
        OUTCOME last = write_out();
        if (last != GO_ON) outcome = last;
    }
    if (outcome == OUTPUT_FAILED)
        (void)fprintf(stderr, "quellbeam-decode: write(): %s\n", strerror(errno));
    if (outcome == INPUT_FAILED || outcome == OUTPUT_FAILED) trouble = true;
    return trouble ? STATUS_TROUBLE : STATUS_DONE;
}

int main(int argc, char **argv) {
    prepare_streams();
    DECODE_OPTIONS_T options;
    if (!parse_decode_options(&options, argc, argv)) {
        print_usage();
        return STATUS_USAGE;
    }
    char header[RECORD_SIZE];
    OUTCOME outcome = put_out(header, (size_t)format_header(header, sizeof header, options.form));
    if (outcome != GO_ON) return finish(outcome, false);
    if (!options.files) return finish(decode_stream(STANDARD_INPUT, NULL, options.form), false);
    // A file that cannot be read costs only that file.
    bool trouble = false;
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-') continue;
        outcome = decode_file(argv[i], options.form);
        if (outcome == OUTPUT_GONE || outcome == OUTPUT_FAILED) return finish(outcome, trouble);
        if (outcome == INPUT_FAILED) trouble = true;
    }
    return finish(GO_ON, trouble);
}
