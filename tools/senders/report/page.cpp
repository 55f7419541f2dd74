#include "tools/senders/report/page.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

const char PAGE_HEAD[] = "<!DOCTYPE html><!-- a report of quellbeam-senders -->\n";

enum { BUFFER_SIZE = 1 << 16 };

static FILE *file;
static const char *file_path;
static char buffer[BUFFER_SIZE];
static int write_error; // errno of the first write that failed, 0 for none

// A file that is not there, is empty, or begins as a report does; or no
// file but a device or a pipe, such as /dev/stdout, which is not read.
static bool replaceable(const char *path) {
    struct stat status;
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) return true;
    FILE *old = fopen(path, "rb");
    if (!old) return true;
    char head[sizeof PAGE_HEAD];
    size_t got = fread(head, 1, sizeof head - 1, old);
    (void)fclose(old); // only read from: nothing to lose
    return got == sizeof head - 1 && memcmp(head, PAGE_HEAD, got) == 0;
}

bool page_open(const char *path) {
    if (!replaceable(path)) {
        (void)fprintf(stderr, "quellbeam-senders: -html \"%s\": not a report, left as it is\n",
                      path);
        return false;
    }
    file = fopen(path, "wb");
    if (!file) {
        (void)fprintf(stderr, "quellbeam-senders: open(\"%s\"): %s\n", path, strerror(errno));
        return false;
    }
    file_path = path;
    write_error = 0;
    (void)setvbuf(file, buffer, _IOFBF, sizeof buffer); // a fault shows in ferror
    return true;
}

static void put(const char *data, size_t size) {
    if (fwrite(data, 1, size, file) != size && !write_error) write_error = errno ? errno : EIO;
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

bool page_close(void) {
    if (fflush(file) != 0 && !write_error) write_error = errno ? errno : EIO;
    if (fclose(file) != 0 && !write_error) write_error = errno ? errno : EIO;
    file = NULL;
    if (!write_error) return true;
    (void)fprintf(stderr, "quellbeam-senders: write(\"%s\"): %s\n", file_path,
                  strerror(write_error));
    return false;
}
