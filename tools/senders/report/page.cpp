#include "tools/senders/report/page.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/files.h"
#include "tools/capture/say.h"
#include "tools/senders/out/whole_file.h"

const char PAGE_HEAD[] = "<!DOCTYPE html><!-- a report of quellbeam-senders -->\n";

enum { WHY_SIZE = WHOLE_PATH_SIZE + 128 };

static const char *report_path;
static WHOLE_FILE_T page; // the new file that the page goes into

// Whether the file at path may give way to a report: nothing there, an
// empty file, or a report. Anything else is said and left alone.
static bool replaceable(const char *path) {
    int kind = file_kind(path, false);
    if (kind == NO_FILE) return true;
    if (kind < 0) {
        say("quellbeam-senders: stat(\"%s\"): %s", path, strerror(errno));
        return false;
    }
    if (kind == LINK_FILE) {
        say("quellbeam-senders: -html \"%s\": a symbolic link, neither followed "
            "nor replaced",
            path);
        return false;
    }
    if (kind != REGULAR_FILE) {
        say("quellbeam-senders: -html \"%s\": not a regular file, left as it is", path);
        return false;
    }
    int old = file_open(path);
    if (old < 0) {
        say("quellbeam-senders: -html \"%s\": cannot read it (%s), so not a report: "
            "left as it is",
            path, strerror(errno));
        return false;
    }
    char head[sizeof PAGE_HEAD];
    long got = file_read(old, head, sizeof head - 1);
    (void)file_close(old); // only read from: nothing to lose
    if (got == 0 || (got == (long)sizeof head - 1 && memcmp(head, PAGE_HEAD, (size_t)got) == 0))
        return true;
    say("quellbeam-senders: -html \"%s\": not a report, left as it is", path);
    return false;
}

static void say_why(const char *why) {
    say("quellbeam-senders: %s", why);
}

static bool made_beside(const char *path) {
    char why[WHY_SIZE];
    if (whole_open(&page, path, why, sizeof why)) return true;
    say_why(why);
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
    return made_beside(report_path);
}

void page_put(const char *markup) {
    whole_put(&page, markup, strlen(markup));
}

void page_format(const char *format, ...) {
    va_list args;
    va_start(args, format);
    whole_vformat(&page, format, args);
    va_end(args);
}

void page_text(const char *text) {
    static const char SPECIAL[] = "&<>\"'";
    static const char *const ENTITIES[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
    while (*text) {
        size_t plain = strcspn(text, SPECIAL);
        whole_put(&page, text, plain);
        text += plain;
        if (!*text) break;
        page_put(ENTITIES[strchr(SPECIAL, *text) - SPECIAL]);
        text++;
    }
}

void page_discard(void) {
    whole_discard(&page);
}

// Once all of it is on the disk, and not before, it takes the old one's
// place; a file put at the path meanwhile that is not a report stays.
bool page_close(void) {
    char why[WHY_SIZE];
    if (!whole_sync(&page, why, sizeof why)) {
        say_why(why);
        return false;
    }
    if (!replaceable(report_path)) {
        page_discard();
        return false;
    }
    if (whole_move(&page, why, sizeof why)) return true;
    say_why(why);
    return false;
}
