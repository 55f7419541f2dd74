#include "tools/senders/report/page.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/files.h"
#include "tools/senders/out/beside.h"

const char PAGE_HEAD[] = "<!DOCTYPE html><!-- a report of quellbeam-senders -->\n";

enum { BUFFER_SIZE = 1 << 16, PATH_SIZE = 4096 };

static const char *report_path;
static char new_path[PATH_SIZE]; // the file that the page goes into
static int new_file = -1;
static char buffer[BUFFER_SIZE];
static size_t buffered;
static int write_error; // errno of the first write that failed, 0 for none

// Whether the file at path may give way to a report: nothing there, an
// empty file, or a report. Anything else is said and left alone.
static bool replaceable(const char *path) {
    int kind = file_kind(path, false);
    if (kind == NO_FILE) return true;
    if (kind < 0) {
        (void)fprintf(stderr, "quellbeam-senders: stat(\"%s\"): %s\n", path, strerror(errno));
        return false;
    }
    if (kind == LINK_FILE) {
        (void)fprintf(stderr,
                      "quellbeam-senders: -html \"%s\": a symbolic link, neither followed "
                      "nor replaced\n",
                      path);
        return false;
    }
    if (kind != REGULAR_FILE) {
        (void)fprintf(stderr,
                      "quellbeam-senders: -html \"%s\": not a regular file, left as it is\n", path);
        return false;
    }
    int old = file_open(path);
    if (old < 0) {
        (void)fprintf(stderr,
                      "quellbeam-senders: -html \"%s\": cannot read it (%s), so not a report: "
                      "left as it is\n",
                      path, strerror(errno));
        return false;
    }
    char head[sizeof PAGE_HEAD];
    long got = file_read(old, head, sizeof head - 1);
    (void)file_close(old); // only read from: nothing to lose
    if (got == 0 || (got == (long)sizeof head - 1 && memcmp(head, PAGE_HEAD, (size_t)got) == 0))
        return true;
    (void)fprintf(stderr, "quellbeam-senders: -html \"%s\": not a report, left as it is\n", path);
    return false;
}

// Named by the report's path, which is what the user gave.
static bool made_beside(const char *path) {
    new_file = create_beside(path, new_path, sizeof new_path);
    if (new_file >= 0) return true;
    (void)fprintf(stderr, "quellbeam-senders: open(\"%s\"): %s\n", path, strerror(errno));
    return false;
}

// The new file is made once to see that it can be, and gone again while
// the captures are read: a run killed then leaves nothing behind.
bool page_check(const char *path) {
    if (!replaceable(path) || !made_beside(path)) return false;
    report_path = path;
    page_discard();
    return true;
}

bool page_open(void) {
    if (!made_beside(report_path)) return false;
    buffered = 0;
    write_error = 0;
    return true;
}

static void note_error(void) {
    if (!write_error) write_error = errno ? errno : EIO;
}

static void write_out(void) {
    if (buffered && !write_error && file_write(new_file, buffer, buffered) != 0) note_error();
    buffered = 0;
}

static void put(const char *data, size_t size) {
    while (size > 0) {
        if (buffered == sizeof buffer) write_out();
        size_t part = sizeof buffer - buffered;
        if (part > size) part = size;
        memcpy(buffer + buffered, data, part);
        buffered += part;
        data += part;
        size -= part;
    }
}

void page_put(const char *markup) {
    put(markup, strlen(markup));
}

void page_format(const char *format, ...) {
    char line[PAGE_LINE_SIZE];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0) return;
    put(line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
}

void page_text(const char *text) {
    static const char SPECIAL[] = "&<>\"'";
    static const char *const ENTITIES[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
    while (*text) {
        size_t plain = strcspn(text, SPECIAL);
        put(text, plain);
        text += plain;
        if (!*text) break;
        page_put(ENTITIES[strchr(SPECIAL, *text) - SPECIAL]);
        text++;
    }
}

void page_discard(void) {
    if (new_file < 0) return;
    (void)file_close(new_file);  // what it holds is thrown away
    (void)file_remove(new_path); // a file that cannot be removed is only in the way
    new_file = -1;
}

// Once all of it is on the disk, and not before, it takes the old one's
// place; a file put at the path meanwhile that is not a report stays.
bool page_close(void) {
    write_out();
    if (!write_error && file_sync(new_file) != 0) note_error();
    if (file_close(new_file) != 0) note_error();
    new_file = -1;
    if (write_error) {
        (void)fprintf(stderr, "quellbeam-senders: write(\"%s\"): %s\n", report_path,
                      strerror(write_error));
        (void)file_remove(new_path); // as in page_discard
        return false;
    }
    if (!replaceable(report_path)) {
        (void)file_remove(new_path);
        return false;
    }
    if (file_replace(new_path, report_path) != 0) {
        (void)fprintf(stderr, "quellbeam-senders: rename(\"%s\"): %s\n", report_path,
                      strerror(errno));
        (void)file_remove(new_path);
        return false;
    }
    return true;
}
