/*
 * Reads the senders file, a TOML table with one section for each RID, into rules sorted by RID.
 * senders_file_read loads the file into text, parse walks its sections, and take_section checks
 * the fields of one and inserts its rule into read_rules. The caller's rules are overwritten only
 * once the whole file has passed; the first fault ends the reading with its reason in why. Both
 * buffers are static and shared, so two readings must not overlap. A build without QUELLBEAM_TOML
 * has just a function that refuses.
 */
#include "tools/senders/read/senders_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#if QUELLBEAM_TOML

// Must stand before the include: with exceptions off, toml::parse returns a result to be tested
// instead of throwing.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

#include <string_view>

enum {
    FILE_SIZE = 512 * 1024, // a line of each of MAX_RULES senders, and comments
    MAX_SILENT_SECONDS = 100 * 86400,
    LOWEST_DBM = -98,
    HIGHEST_DBM = -9,
};

static char text[FILE_SIZE];
static RULES_T read_rules; // the new ones, until the whole file is right

// "path:line: reason" into why; false, for the callers' return.
static bool fault(char *why, size_t size, const char *path, const toml::source_region &at,
                  const char *reason, std::string_view detail = "") {
    (void)snprintf(why, size, "%s:%u: %s%.*s", path, (unsigned)at.begin.line, reason,
                   (int)detail.size(), detail.data());
    return false;
}

// A RID of the section's name: 8 hex digits, either case.
static bool rid_of(std::string_view key, uint32_t *rid) {
    // Exactly 8 digits of 4 bits fill the 32 bits of rid, so the shifts below lose none:
    // "0000001F" gives 31.
    if (key.size() != 8) return false;
    *rid = 0;
    for (char c : key) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
        if (digit < 0) return false;
        *rid = *rid << 4 | (uint32_t)digit;
    }
    return true;
}

// "never", or a count with its unit: s, m, h or d.
static bool duration_of(std::string_view value, int64_t *seconds) {
    if (value == "never") {
        *seconds = NEVER_SILENT;
        return true;
    }
    // The loop stops once count is past the limit, so a long row of digits cannot overflow it; the
    // digits left over then fail the tests below. "10m" has 2 digits and one unit, and gives 10 *
    // 60 = 600.
    size_t digits = 0;
    int64_t count = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9' &&
           count <= MAX_SILENT_SECONDS)
        count = count * 10 + (value[digits++] - '0');
    // One character, the unit, must follow the digits: "90" in quotes is refused, while a bare 90
    // is taken by take_silent.
    if (digits == 0 || digits + 1 != value.size()) return false;
    static const struct {
        char unit;
        int64_t seconds;
    } UNITS[] = {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}};
    for (const auto &unit : UNITS)
        if (value[digits] == unit.unit) {
            *seconds = count * unit.seconds;
            // The limit holds for the product: "100d" is 8640000 and passes, "101d" and "0s" do
            // not.
            return *seconds >= 1 && *seconds <= MAX_SILENT_SECONDS;
        }
    return false;
}

// A text of a name or a place: no control characters, and room for it.
static bool take_text(const toml::node &node, char (&to)[NAME_SIZE]) {
    const std::string *value = node.as_string() ? &node.as_string()->get() : NULL;
    // A size equal to the array's is refused too, as the terminator needs the last byte.
    if (!value || value->empty() || value->size() >= sizeof to) return false;
    // Unsigned, so that bytes of UTF-8 from 0x80 up are not negative and taken for control
    // characters. A zero byte inside the text is refused as well, which would cut it short.
    for (unsigned char c : *value)
        if (c < 0x20 || c == 0x7F) return false;
    memcpy(to, value->data(), value->size());
    to[value->size()] = '\0';
    return true;
}

static bool take_number(const toml::node &node, int64_t low, int64_t high, int32_t *to) {
    const toml::value<int64_t> *value = node.as_integer();
    // Compared in 64 bits before the cast, so a large number cannot wrap into the range. A float
    // or a quoted number is no integer node and is refused.
    if (!value || value->get() < low || value->get() > high) return false;
    *to = (int32_t)value->get();
    return true;
}

static bool take_silent(const toml::node &node, int64_t *to) {
    if (const toml::value<int64_t> *seconds = node.as_integer()) {
        *to = seconds->get();
        return *to >= 1 && *to <= MAX_SILENT_SECONDS;
    }
    return node.as_string() && duration_of(node.as_string()->get(), to);
}

// One field of a sender's section into its rule; the reason when it is no
// field or no value of it.
static const char *take_field(std::string_view name, const toml::node &node,
                              SENDER_RULE_T *rule) {
    if (name == "name") return take_text(node, rule->name) ? NULL : "name: a text of 1 to 63 bytes";
    if (name == "place")
        return take_text(node, rule->place) ? NULL : "place: a text of 1 to 63 bytes";
    if (name == "silent")
        return take_silent(node, &rule->silent)
                   ? NULL
                   : "silent: \"never\", or seconds up to 100 days, as 90, \"90s\", \"10m\", "
                     "\"2h\" or \"1d\"";
    if (name == "low")
        return take_number(node, 0, UINT16_MAX, &rule->low_mv) ? NULL : "low: mV, 0 to 65535";
    if (name == "weak")
        return take_number(node, LOWEST_DBM, HIGHEST_DBM, &rule->weak_dbm)
                   ? NULL
                   : "weak: dBm, -98 to -9";
    if (name == "retired") {
        if (!node.as_boolean()) return "retired: true or false";
        rule->retired = node.as_boolean()->get();
        return NULL;
    }
    // take_section compares this text to decide whether to add the field's name: change both
    // together.
    return "no such field: ";
}

// Its place in the rules, which are in the order of their RIDs; -1 for a
// RID there already.
static int place_for(const RULES_T *rules, uint32_t rid) {
    // Searches from the end. With 10, 20 and 30 there, 25 steps past 30 and gets place 2; a second
    // 20 stops at the same place, finds its equal before it and gives -1. TOML refuses a key
    // repeated as written, but "0000001f" and "0000001F" are two keys and one RID, which is found
    // here.
    int at = rules->count;
    while (at > 0 && rules->rules[at - 1].rid > rid)
        at--;
    return at > 0 && rules->rules[at - 1].rid == rid ? -1 : at;
}

static bool take_section(const char *path, std::string_view key, const toml::node &node,
                         char *why, size_t size) {
    uint32_t rid;
    if (!rid_of(key, &rid)) return fault(why, size, path, node.source(), "not a RID: ", key);
    const toml::table *fields = node.as_table();
    if (!fields) return fault(why, size, path, node.source(), "not a section: ", key);
    int at = place_for(&read_rules, rid);
    if (at < 0) return fault(why, size, path, node.source(), "a sender named twice: ", key);
    SENDER_RULE_T rule;
    // Fields that the section does not name keep what rule_empty gave them.
    rule_empty(&rule, rid);
    for (const auto &[name, value] : *fields) {
        const char *reason = take_field(name.str(), value, &rule);
        if (!reason) continue;
        std::string_view detail = strcmp(reason, "no such field: ") == 0 ? name.str() : "";
        return fault(why, size, path, value.source(), reason, detail);
    }
    // Moves the rules of higher RIDs up by one, with memmove as the ranges overlap. The array has
    // room for it because parse checks the count before each section.
    memmove(&read_rules.rules[at + 1], &read_rules.rules[at],
            (size_t)(read_rules.count - at) * sizeof rule);
    read_rules.rules[at] = rule;
    read_rules.count++;
    return true;
}

static bool parse(const char *path, size_t length, char *why, size_t size) {
    toml::parse_result result =
        toml::parse(std::string_view(text, length), std::string_view(path, strlen(path)));
    if (!result)
        return fault(why, size, path, result.error().source(), "",
                     result.error().description());
    // Clears what an earlier reading left, also one that ended halfway at a fault.
    read_rules.count = 0;
    for (const auto &[key, node] : result.table()) {
        if (read_rules.count == MAX_RULES)
            return fault(why, size, path, node.source(), "more senders than 1024");
        if (!take_section(path, key.str(), node, why, size)) return false;
    }
    return true;
}

// The whole file into text; its length, or -1 with errno.
static long read_text(const char *path) {
    FILE *file = fopen(path, "rb");
    if (!file) return -1;
    size_t length = fread(text, 1, sizeof text, file);
    bool failed = ferror(file) != 0;
    // A full buffer may be the whole file or its beginning; one more byte tells which, so a file
    // of exactly FILE_SIZE is accepted.
    bool more = length == sizeof text && fgetc(file) != EOF;
    // Kept because fclose may change errno. EFBIG then stands for a file too long, and
    // senders_file_read words it on its own.
    int error = errno;
    (void)fclose(file);
    errno = failed ? error : EFBIG;
    return failed || more ? -1 : (long)length;
}

bool senders_file_read(const char *path, RULES_T *rules, char *why, size_t size) {
    long length = read_text(path);
    if (length < 0) {
        (void)snprintf(why, size, "%s: %s", path,
                       errno == EFBIG ? "larger than 512 kB" : strerror(errno));
        return false;
    }
    // On a fault rules is still untouched, which lets rules_tick go on with the old ones.
    if (!parse(path, (size_t)length, why, size)) return false;
    *rules = read_rules;
    return true;
}

#else

// Fails for any path, so rules_start refuses to start when a senders file is named.
bool senders_file_read(const char *path, RULES_T *, char *why, size_t size) {
    (void)snprintf(why, size, "%s: this build reads no senders file (it has no toml++)", path);
    return false;
}

#endif
