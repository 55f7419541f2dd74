#include "tools/senders/out/state_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#if QUELLBEAM_RAPIDJSON

#include "platform/files.h"
#include "tools/senders/out/state_fields.h"
#include "tools/senders/out/state_line.h"
#include "tools/senders/out/whole_file.h"

// A state file holds MAX_SENDERS senders' lines and the totals'.
enum { FILE_SIZE = (MAX_SENDERS + 2) * STATE_LINE_SIZE / 2 };

static char file_text[FILE_SIZE + 1];

static bool failed(const char *call, const char *path, char *why, size_t size) {
    (void)snprintf(why, size, "%s(\"%s\"): %s", call, path, strerror(errno));
    return false;
}

// What the fields' ranges do not say: that the rings' places lie within
// what they hold, the times are in their order, and the last packet is the
// sender's own.
static bool sender_whole(const SENDER_T *sender) {
    return sender->last_packet.RID == sender->rid &&
           (sender->gap_count == GAP_COUNT || sender->gap_next == sender->gap_count) &&
           (sender->recent_count == RECENT_COUNT || sender->recent_next == sender->recent_count) &&
           sender->first_time <= sender->last_time && sender->recent_count > 0;
}

static bool refuse(FLEET_T *fleet, char *why, size_t size, int line, const char *what) {
    (void)snprintf(why, size, "line %d: %s", line, what);
    LIMITS_T limits = fleet->limits;
    fleet_start(fleet, &limits);
    return false;
}

// The next line from *at, its LF made a zero; NULL at the end of the text,
// and for a last line without its LF, which a file cut short leaves.
static char *next_line(char **at, char *end, size_t *length) {
    char *line = *at;
    char *lf = (char *)memchr(line, '\n', (size_t)(end - line));
    if (!lf) return NULL;
    *lf = '\0';
    *length = (size_t)(lf - line);
    *at = lf + 1;
    return line;
}

bool state_parse(char *text, size_t length, FLEET_T *fleet, char *why, size_t size) {
    char *at = text, *end = text + length;
    size_t line_length;
    char *line = next_line(&at, end, &line_length);
    if (!line || line_length != strlen(STATE_HEAD) || memcmp(line, STATE_HEAD, line_length)) {
        bool ours = length >= 18 && memcmp(text, "quellbeam-senders ", 18) == 0;
        return refuse(fleet, why, size, 1,
                      ours ? "not this program's version of the state" : "no state file's head");
    }
    for (int number = 2;; number++) {
        line = next_line(&at, end, &line_length);
        if (!line) return refuse(fleet, why, size, number, "cut short: no totals");
        // The totals' line is the last; the lines before it are senders.
        if (line_length > 9 && memcmp(line, "{\"lines\":", 9) == 0) {
            if (!parse_state_line(line, line_length, &TOTALS_LINE, &fleet->totals))
                return refuse(fleet, why, size, number, "not the totals");
            if (at != end) return refuse(fleet, why, size, number + 1, "after the totals");
            return true;
        }
        static KEPT_T kept; // of a few kB, one at a time
        kept = KEPT_T{};
        if (!parse_state_line(line, line_length, &SENDER_LINE, &kept) ||
            !sender_whole(&kept.sender))
            return refuse(fleet, why, size, number, "not a sender");
        if (fleet->count == MAX_SENDERS)
            return refuse(fleet, why, size, number, "more senders than are kept");
        int place = fleet->count;
        if (!fleet_restore(fleet, &kept.sender))
            return refuse(fleet, why, size, number, "a sender twice");
        fleet->marks[place] = kept.mark;
        fleet->history[place] = kept.history;
    }
}

STATE_READ state_load(const char *path, FLEET_T *fleet, char *why, size_t size) {
    // Not followed: a link is no state, and a save would put one in its place.
    int kind = file_kind(path, false);
    if (kind == NO_FILE) return STATE_MISSING;
    if (kind < 0) {
        (void)failed("stat", path, why, size);
        return STATE_UNREADABLE;
    }
    if (kind != REGULAR_FILE) {
        (void)snprintf(why, size, "\"%s\": %s", path,
                       kind == LINK_FILE ? "a symbolic link" : "not a regular file");
        return STATE_UNREADABLE;
    }
    int fd = file_open(path);
    if (fd < 0) {
        (void)failed("open", path, why, size);
        return STATE_UNREADABLE;
    }
    long length = whole_read(fd, file_text, sizeof file_text);
    int error = errno;
    (void)file_close(fd); // only read from: nothing to lose
    if (length < 0 && error == EFBIG) {
        (void)snprintf(why, size, "larger than any state file");
        return STATE_NO_STATE;
    }
    if (length < 0) {
        errno = error;
        (void)failed("read", path, why, size);
        return STATE_UNREADABLE;
    }
    return state_parse(file_text, (size_t)length, fleet, why, size) ? STATE_READ_OK
                                                                    : STATE_NO_STATE;
}

#else

bool state_parse(char *, size_t, FLEET_T *, char *why, size_t size) {
    (void)snprintf(why, size, "this build keeps no state");
    return false;
}

STATE_READ state_load(const char *, FLEET_T *, char *why, size_t size) {
    (void)snprintf(why, size, "this build keeps no state");
    errno = ENOSYS;
    return STATE_UNREADABLE;
}

#endif
