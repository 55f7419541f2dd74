/*
 * Finds a sender's rule by binary search and lays what it sets over a copy of the shared limits.
 */
#include "tools/senders/core/rules.h"

#include <string.h>

void rule_empty(SENDER_RULE_T *rule, uint32_t rid) {
    memset(rule, 0, sizeof *rule);
    rule->rid = rid;
    // Zero would count as a limit here, whereas a silent of 0 sets nothing and may stay.
    rule->low_mv = rule->weak_dbm = NO_LIMIT;
}

const SENDER_RULE_T *rule_of(const RULES_T *rules, uint32_t rid) {
    if (!rules) return NULL;
    int low = 0, high = rules->count;
    while (low < high) {
        int middle = low + (high - low) / 2;
        if (rules->rules[middle].rid < rid)
            low = middle + 1;
        else
            high = middle;
    }
    // low is the first RID not below rid and may equal count, so the bound is tested before the
    // read.
    return low < rules->count && rules->rules[low].rid == rid ? &rules->rules[low] : NULL;
}

LIMITS_T sender_limits(const LIMITS_T *limits, uint32_t rid, const SENDER_RULE_T **rule) {
    LIMITS_T own = *limits;
    *rule = rule_of(limits->rules, rid);
    if (!*rule) return own;
    if ((*rule)->silent == NEVER_SILENT) own.silent = SILENT_NEVER;
    if ((*rule)->silent > 0) own.silent = (*rule)->silent;
    if ((*rule)->low_mv != NO_LIMIT) own.low_mv = (*rule)->low_mv;
    if ((*rule)->weak_dbm != NO_LIMIT) own.weak_dbm = (*rule)->weak_dbm;
    return own;
}
