// quellbeam-decode: every valid packet of the monitor's console output as a
// JSON object or a CSV row, written out as soon as its line has been read.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/streams.h"
#include "tools/capture/record.h"

enum { STATUS_DONE = 0, STATUS_USAGE = 1, STATUS_TROUBLE = 2, INPUT_BUFFER_SIZE = 65536 };

// GO_ON: all done so far; OUTPUT_GONE: the reader went away (a broken pipe).
enum OUTCOME { GO_ON, INPUT_FAILED, OUTPUT_GONE, OUTPUT_FAILED };

struct DECODE_OPTIONS_T {
    RECORD_FORM form;
    bool files; // file names given: standard input is not read
};

static char input_buffer[INPUT_BUFFER_SIZE];
static char output_buffer[RECORD_SIZE * 2];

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

// Writes size bytes and flushes them, so that the record leaves at once.
static OUTCOME write_out(const char *data, size_t size) {
    if (size == 0) return GO_ON;
    if (fwrite(data, 1, size, stdout) == size && fflush(stdout) == 0) return GO_ON;
    return errno == EPIPE ? OUTPUT_GONE : OUTPUT_FAILED;
}

static OUTCOME handle_line(const LINE_T *line, RECORD_FORM form) {
    ECHO_T echo;
    if (!read_echo(line, &echo)) return GO_ON;
    char record[RECORD_SIZE];
    int length = format_record(record, sizeof record, form, &echo);
    return write_out(record, (size_t)length);
}

// name is NULL for standard input.
static OUTCOME decode_stream(FILE *input, const char *name, RECORD_FORM form) {
    static LINE_T line;
    memset(&line, 0, sizeof line);
    (void)setvbuf(input, input_buffer, _IOFBF, sizeof input_buffer);
    // getc takes what a pipe has at the moment; fread would wait to fill up.
    for (int c; (c = getc(input)) != EOF;) {
        if (!line_add(&line, c)) continue;
        OUTCOME outcome = handle_line(&line, form);
        if (outcome != GO_ON) return outcome;
    }
    if (ferror(input)) {
        if (name)
            (void)fprintf(stderr, "quellbeam-decode: read(\"%s\"): %s\n", name, strerror(errno));
        else
            (void)fprintf(stderr, "quellbeam-decode: read(): %s\n", strerror(errno));
        return INPUT_FAILED;
    }
    // The last line may lack its line end.
    if (line_end(&line)) return handle_line(&line, form);
    return GO_ON;
}

static OUTCOME decode_file(const char *path, RECORD_FORM form) {
    FILE *input = fopen(path, "rb");
    if (!input) {
        (void)fprintf(stderr, "quellbeam-decode: open(\"%s\"): %s\n", path, strerror(errno));
        return INPUT_FAILED;
    }
    OUTCOME outcome = decode_stream(input, path, form);
    (void)fclose(input); // only read from: nothing to lose
    return outcome;
}

// Status 2 when an input could not be read or the output not written; a
// reader that went away is a normal end.
static int finish(OUTCOME outcome, bool trouble) {
    if (outcome == OUTPUT_FAILED)
        (void)fprintf(stderr, "quellbeam-decode: write(): %s\n", strerror(errno));
    if (outcome == INPUT_FAILED || outcome == OUTPUT_FAILED) trouble = true;
    return trouble ? STATUS_TROUBLE : STATUS_DONE;
}

int main(int argc, char **argv) {
    prepare_streams();
    (void)setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
    DECODE_OPTIONS_T options;
    if (!parse_decode_options(&options, argc, argv)) {
        print_usage();
        return STATUS_USAGE;
    }
    char header[RECORD_SIZE];
    OUTCOME outcome = write_out(header, (size_t)format_header(header, sizeof header, options.form));
    if (outcome != GO_ON) return finish(outcome, false);
    if (!options.files) return finish(decode_stream(stdin, NULL, options.form), false);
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
