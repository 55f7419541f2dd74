// quellbeam-senders' reading of a senders file (-senders-file) on any bytes:
// beyond crashes it checks that rules taken are ones that every judgement
// can go by: in the order of their RIDs, each once, every value within its
// range and every text a name that a form can show; and that a file that is
// refused says why and leaves the rules as they were.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz_setup.h"
#include "tools/senders/read/senders_file.h"

static RULES_T rules;

static bool shown_text(const char (&text)[NAME_SIZE]) {
    size_t length = strnlen(text, sizeof text);
    if (length == sizeof text) return false;
    for (size_t i = 0; i < length; i++)
        if ((unsigned char)text[i] < 0x20 || text[i] == 0x7F) return false;
    return true;
}

static void check_rule(const SENDER_RULE_T *rule) {
    if (!shown_text(rule->name) || !shown_text(rule->place)) abort();
    if (rule->silent != NEVER_SILENT && (rule->silent < 0 || rule->silent > 100 * 86400)) abort();
    if (rule->low_mv != NO_LIMIT && (rule->low_mv < 0 || rule->low_mv > 65535)) abort();
    if (rule->weak_dbm != NO_LIMIT && (rule->weak_dbm < -98 || rule->weak_dbm > -9)) abort();
    if (rule_of(&rules, rule->rid) != rule) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        fuzz_setup();
        ready = true;
    }
    rules.count = 1;
    rule_empty(&rules.rules[0], 0x81000001);
    char why[512] = "";
    if (!senders_text_read((const char *)data, size, "fuzz.toml", &rules, why, sizeof why)) {
        if (!why[0] || rules.count != 1 || rules.rules[0].rid != 0x81000001) abort();
        return 0;
    }
    if (rules.count < 0 || rules.count > MAX_RULES) abort();
    for (int i = 0; i < rules.count; i++) {
        if (i > 0 && rules.rules[i - 1].rid >= rules.rules[i].rid) abort();
        check_rule(&rules.rules[i]);
    }
    return 0;
}
