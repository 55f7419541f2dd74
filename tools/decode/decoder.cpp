// quellbeam-decode: every valid packet of the monitor's console output as a
// JSON object or a CSV row. The records leave in blocks of 64 KiB, and
// whatever is held whenever the input has nothing more at hand, so that a
// pipeline passes each packet on before the decoder waits for the next.
// With -mqtt they go to a broker instead, one message a record
// (publishing.h).
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "platform/streams.h"
#include "text/number.h"
#include "tools/capture/input.h"
#include "tools/capture/mqtt.h"
#include "tools/capture/record.h"
#include "tools/capture/say.h"
#include "tools/decode/publishing.h"

enum { STATUS_DONE = 0, STATUS_USAGE = 1, STATUS_TROUBLE = 2, OUTPUT_SIZE = 65536 };

// GO_ON: all done so far; OUTPUT_GONE: the reader went away (a broken pipe);
// LINK_REFUSED: the MQTT broker refused the login.
enum OUTCOME { GO_ON, INPUT_FAILED, OUTPUT_GONE, OUTPUT_FAILED, LINK_REFUSED };

struct DECODE_OPTIONS_T {
    RECORD_FORM form;
    char **files; // the file names, in their order; none: standard input
    int file_count;
    PUBLISHING_T publishing;
};

// The input being read and its buffer, what has been learnt of the time
// zone over all of them, and the records not yet written.
static INPUT_T input;
static char input_buffer[INPUT_SIZE];
static ZONE_T zone;
static char output[OUTPUT_SIZE];
static size_t output_used;
static bool publishing, reading_files;

static void print_usage(void) {
    static const char USAGE[] =
        "QuellBeam Decoder, Version 1.0\n"
        "Copyright (c) 2026 the quellbeam developers\n"
        "\n"
        "Usage: quellbeam-decode [options] [capture-file ...]\n"
        "\n"
        "  options: -json             ... one JSON object a line. (*default)\n"
        "           -csv              ... CSV with a header row.\n"
        "           -mqtt url         ... publish each JSON record to the MQTT broker at\n"
        "                                 mqtt://[user@]host[:port] or mqtts://..., in\n"
        "                                 place of standard output.\n"
        "           -topic topic      ... the topic. (*quellbeam/<node>/packet)\n"
        "           -qos n            ... 0 or 1. (*0)\n"
        "           -node name        ... this receiver's name in the topic. (*host name)\n"
        "           -mqtt-ca path     ... the CA of an mqtts:// broker. (*the system's)\n"
        "           -mqtt-password-file path ... the password, on the file's first line.\n"
        "                                 (*the environment's QUELLBEAM_MQTT_PASSWORD)\n"
        "\n"
        "  Reads the monitor's console output from the files, or from standard input\n"
        "  when none is named, and writes one record for every valid packet.\n"
        "\n";
    (void)fputs(USAGE, stdout);
    (void)fflush(stdout);
}

// An option of the MQTT link, arg, with its value; false when arg is none
// or the value is faulty.
static bool take_value(DECODE_OPTIONS_T *options, const char *arg, const char *value) {
    PUBLISHING_T *publishing = &options->publishing;
    int64_t number;
    if (strcmp(arg, "-mqtt") == 0) {
        publishing->url = value;
    } else if (strcmp(arg, "-topic") == 0) {
        if (!publishing_valid_topic(value)) return false;
        publishing->topic = value;
    } else if (strcmp(arg, "-qos") == 0) {
        if (!to_number(value, 0, 1, &number)) return false;
        publishing->qos = (int)number;
    } else if (strcmp(arg, "-node") == 0 || strcmp(arg, "-mqtt-ca") == 0 ||
               strcmp(arg, "-mqtt-password-file") == 0) {
        return take_mqtt_option(&publishing->link, arg + 1, value);
    } else {
        return false;
    }
    return true;
}

// Options and file names in any order, a later option overriding an
// earlier one; anything else that begins with "-", a bare "-" included, is
// faulty, as in the monitor, and so is -csv with -mqtt, whose records are
// JSON. The file names move to the front of argv, after the program's name.
static bool parse_decode_options(DECODE_OPTIONS_T *options, int argc, char **argv) {
    memset(options, 0, sizeof *options);
    options->form = FORM_JSON;
    options->files = argv + 1;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (arg[0] != '-')
            options->files[options->file_count++] = argv[i];
        else if (strcmp(arg, "-csv") == 0)
            options->form = FORM_CSV;
        else if (strcmp(arg, "-json") == 0)
            options->form = FORM_JSON;
        else if (i + 1 >= argc || !take_value(options, arg, argv[++i]))
            return false;
    }
    return !(options->publishing.url && options->form == FORM_CSV);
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
    if (!publishing) return put_out(record, (size_t)length);
    // The message is the record without its line end.
    return publish_record(record, (size_t)length - 1, reading_files) ? GO_ON : LINK_REFUSED;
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

// The input started, to its end; name is NULL for standard input.
static OUTCOME decode_input(const char *name, RECORD_FORM form) {
    for (;;) {
        OUTCOME outcome = GO_ON;
        switch (input_next(&input, -1)) {
        case INPUT_LINE:
            outcome = handle_line(&input.line, form);
            break;
        case INPUT_IDLE:
            // The next read may wait: the records held so far leave first.
            outcome = mqtt_refused() ? LINK_REFUSED : write_out();
            break;
        case INPUT_END:
            return GO_ON;
        case INPUT_ERROR:
            if (name)
                say("quellbeam-decode: read(\"%s\"): %s", name, reason_after_records());
            else
                say("quellbeam-decode: read(): %s", reason_after_records());
            return INPUT_FAILED;
        }
        if (outcome != GO_ON) return outcome;
    }
}

static OUTCOME decode_file(const char *path, RECORD_FORM form) {
    int fd = stream_open(path);
    if (fd < 0) {
        say("quellbeam-decode: open(\"%s\"): %s", path, reason_after_records());
        return INPUT_FAILED;
    }
    input_start(&input, fd, input_buffer, sizeof input_buffer);
    OUTCOME outcome = decode_input(path, form);
    stream_close(fd); // only read from: nothing to lose
    return outcome;
}

// The records still held leave. Status 2 when an input could not be read,
// the output not written or the records not published (a login refused
// included); a reader that went away is a normal end. A stop signal ends
// the program as it would have, once the records have left.
static int finish(OUTCOME outcome, bool trouble) {
    if (outcome != OUTPUT_GONE && outcome != OUTPUT_FAILED) {
        OUTCOME last = write_out();
        if (last != GO_ON) outcome = last;
    }
    if (outcome == OUTPUT_FAILED) say("quellbeam-decode: write(): %s", strerror(errno));
    if (outcome == INPUT_FAILED || outcome == OUTPUT_FAILED || outcome == LINK_REFUSED)
        trouble = true;
    if (publishing && !publishing_finish()) trouble = true;
    if (stop_signal()) stop_now(stop_signal());
    return trouble ? STATUS_TROUBLE : STATUS_DONE;
}

int main(int argc, char **argv) {
    prepare_streams();
    DECODE_OPTIONS_T options;
    if (!parse_decode_options(&options, argc, argv)) {
        print_usage();
        return STATUS_USAGE;
    }
    // With -mqtt, a stop (Ctrl-C, SIGTERM) ends the reading, and the
    // records read until then still leave.
    publishing = options.publishing.url != NULL;
    reading_files = options.file_count > 0;
    if (publishing) {
        platform_start();
        if (!publishing_start(&options.publishing)) return STATUS_TROUBLE;
    }
    char header[RECORD_SIZE];
    OUTCOME outcome = put_out(header, (size_t)format_header(header, sizeof header, options.form));
    if (outcome != GO_ON) return finish(outcome, false);
    if (!reading_files) {
        input_standard(&input, input_buffer, sizeof input_buffer);
        return finish(decode_input(NULL, options.form), false);
    }
    // A file that cannot be read costs only that file.
    bool trouble = false;
    for (int i = 0; i < options.file_count && !stop_signal(); i++) {
        outcome = decode_file(options.files[i], options.form);
        if (outcome == OUTPUT_GONE || outcome == OUTPUT_FAILED || outcome == LINK_REFUSED)
            return finish(outcome, trouble);
        if (outcome == INPUT_FAILED) trouble = true;
    }
    return finish(GO_ON, trouble);
}
