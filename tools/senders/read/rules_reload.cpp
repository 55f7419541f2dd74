#include "tools/senders/read/rules_reload.h"

#include "platform/files.h"
#include "platform/platform.h"
#include "tools/capture/say.h"
#include "tools/senders/read/senders_file.h"

enum { WHY_SIZE = 512 };

// Of a file that cannot be looked at: another stamp than any file's, so
// that the file's return is a change, and its absence one message.
static const int64_t NO_STAMP = -1;

static RULES_T rules;
static const char *path; // NULL without a file
static int64_t stamp;    // of the file as it was last read

static int64_t stamp_now(void) {
    int64_t now;
    return file_stamp(path, &now) == 0 ? now : NO_STAMP;
}

// Its stamp before it is read: a write while it is read is a change of
// the next tick.
static bool read_rules(char *why, size_t size) {
    stamp = stamp_now();
    return senders_file_read(path, &rules, why, size);
}

// The program does not start on a file that cannot be read or is faulty,
// rather than run with half of the owner's rules.
bool rules_start(SENDERS_OPTIONS_T *options) {
    path = options->senders_file;
    if (!path) return true;
    char why[WHY_SIZE];
    if (!read_rules(why, sizeof why)) {
        say("quellbeam-senders: %s", why);
        return false;
    }
    options->limits.rules = &rules;
    return true;
}

void rules_watch(void) {
    if (path) reload_watch();
}

bool rules_tick(FLEET_T *fleet) {
    if (!path) return false;
    bool asked = reload_asked();
    if (!asked && stamp_now() == stamp) return false;
    char why[WHY_SIZE];
    if (!read_rules(why, sizeof why)) {
        say("quellbeam-senders: %s", why);
        say("quellbeam-senders: the senders file is kept as it was");
        return false;
    }
    say("quellbeam-senders: the senders file was read again (senders: %d)", rules.count);
    fleet_rules_changed(fleet);
    return true;
}
