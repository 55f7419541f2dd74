// What the owner says of each sender in the senders file (-senders-file,
// read/senders_file.h): a name and a place for people, limits of its own
// that override the options and its rhythm, and whether it is retired.
//
// The rules are kept sorted by RID, found by halving, and reached through
// the limits (LIMITS_T.rules), so that every judgement of a sender, at its
// packets and in its summary, takes the same rule. A sender that the file
// does not name has no rule, and so does every sender without a file. A
// retired sender is still taken into the fleet and kept (-state), but says
// no event, counts in no trouble and comes last, in grey.
#pragma once

#include <stdint.h>

#include "tools/senders/core/fleet.h"

enum {
    NAME_SIZE = 64, // a name or a place, with its terminating zero
    MAX_RULES = MAX_SENDERS,
    NO_LIMIT = INT32_MIN, // of low_mv and weak_dbm: the options'
};

// Of a rule's silent: never silent, as a sender heard only at a change.
static const int64_t NEVER_SILENT = -1;

struct SENDER_RULE_T {
    uint32_t rid;
    char name[NAME_SIZE];  // "" for none
    char place[NAME_SIZE]; // "" for none
    int64_t silent;        // seconds; 0 for the options' rule, NEVER_SILENT
    int32_t low_mv;        // NO_LIMIT for the options'
    int32_t weak_dbm;      // NO_LIMIT for the options'
    bool retired;
};

struct RULES_T {
    SENDER_RULE_T rules[MAX_RULES]; // in the order of their RIDs
    int count;
};

// rule_of       - the rule of the sender rid, NULL for none (and for no
//                 rules)
// sender_limits - the limits that judge the sender rid: its rule's over
//                 limits; its rule in *rule, NULL for none
// rule_empty    - a rule of rid that says nothing, as the file's section
//                 begins
void rule_empty(SENDER_RULE_T *rule, uint32_t rid);
const SENDER_RULE_T *rule_of(const RULES_T *rules, uint32_t rid);
LIMITS_T sender_limits(const LIMITS_T *limits, uint32_t rid, const SENDER_RULE_T **rule);
