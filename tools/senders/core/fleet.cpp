#include "tools/senders/core/fleet.h"

#include <stdlib.h>
#include <string.h>

#include "text/expand.h"
#include "tools/senders/core/rhythm.h"
#include "tools/senders/core/rules.h"
#include "tools/senders/core/trend.h"

// The dBm of each LQI as the monitor shows it, made by the monitor's own
// placeholder once rather than once a packet.
static int8_t dbm_of[256];

const LIMITS_T DEFAULT_LIMITS = {0, DEFAULT_LOW_MV, DEFAULT_WEAK_DBM, DEFAULT_BURST, NULL};

void fleet_start(FLEET_T *fleet, const LIMITS_T *limits) {
    memset(fleet, 0, sizeof *fleet);
    fleet->limits = limits ? *limits : DEFAULT_LIMITS;
    QUELLBEAM_T packet = {};
    for (int lqi = 0; lqi < 256; lqi++) {
        char value[VALUE_SIZE];
        packet.LQI = (uint8_t)lqi;
        (void)placeholder(value, sizeof value, "DBM", 0, &packet);
        int dbm = atoi(value);
        if (dbm < DBM_LOWEST) dbm = DBM_LOWEST;
        if (dbm >= DBM_LOWEST + DBM_COUNT) dbm = DBM_LOWEST + DBM_COUNT - 1;
        dbm_of[lqi] = (int8_t)dbm;
    }
}

int link_dbm(uint8_t lqi) {
    return dbm_of[lqi];
}

static int dbm_slot(uint8_t lqi) {
    return dbm_of[lqi] - DBM_LOWEST;
}

// Open addressing on the RID, with room for twice the senders: a search
// ends at an empty slot within a few steps. The slot is taken from the top
// bits of the product (Fibonacci hashing), which depend on every bit of the
// RID: its low bits depend on the RID's low bits alone, and RIDs that differ
// only above them would all meet in one run of slots.
static int16_t *index_slot(FLEET_T *fleet, uint32_t rid) {
    uint32_t at = (uint32_t)((uint64_t)(rid * 2654435761u) * FLEET_INDEX_SIZE >> 32);
    for (;; at = (at + 1) % FLEET_INDEX_SIZE) {
        int16_t *slot = &fleet->index[at];
        if (*slot == 0 || fleet->senders[*slot - 1].rid == rid) return slot;
    }
}

static void index_all(FLEET_T *fleet) {
    memset(fleet->index, 0, sizeof fleet->index);
    for (int place = 0; place < fleet->count; place++)
        *index_slot(fleet, fleet->senders[place].rid) = (int16_t)(place + 1);
}

// When the sender's place may go to another: a while after its latest packet.
static int64_t gone_at(const SENDER_T *sender) {
    return sender->last_time +
           (sender->packets == 1 ? (int64_t)EVICT_SINGLE_SECONDS : (int64_t)EVICT_SILENT_SECONDS);
}

// The place of the sender that a new one takes at time, -1 for none: of
// those gone, one heard once before any other, the longest silent first.
// Also when the next may be gone, which no packet can make earlier.
static int gone_place(FLEET_T *fleet, int64_t time) {
    if (time < fleet->none_gone_before) return -1;
    int found = -1;
    int64_t next = INT64_MAX;
    for (int place = 0; place < fleet->count; place++) {
        const SENDER_T *sender = &fleet->senders[place];
        int64_t at = gone_at(sender);
        if (at > time) {
            if (at < next) next = at;
            continue;
        }
        const SENDER_T *best = found >= 0 ? &fleet->senders[found] : NULL;
        bool single = sender->packets == 1;
        if (best && (best->packets == 1) > single) continue;
        if (best && (best->packets == 1) == single && sender->last_time >= best->last_time)
            continue;
        found = place;
    }
    fleet->none_gone_before = found >= 0 ? INT64_MIN : next;
    return found;
}

// The place made clean for the sender rid: whatever an output kept of the
// one before, its births tell it that this is another.
static SENDER_T *reborn(FLEET_T *fleet, int place, uint32_t rid) {
    SENDER_T *sender = &fleet->senders[place];
    memset(sender, 0, sizeof *sender);
    sender->rid = rid;
    sender->counted_until = INT64_MIN;
    memset(&fleet->history[place], 0, sizeof fleet->history[place]);
    memset(&fleet->marks[place], 0, sizeof fleet->marks[place]);
    fleet->revisions[place]++;
    fleet->births[place]++;
    index_all(fleet);
    return sender;
}

static SENDER_T *find_sender(FLEET_T *fleet, uint32_t rid, int64_t time) {
    int16_t *slot = index_slot(fleet, rid);
    if (*slot) return &fleet->senders[*slot - 1];
    if (fleet->count == MAX_SENDERS) {
        int place = gone_place(fleet, time);
        return place < 0 ? NULL : reborn(fleet, place, rid);
    }
    SENDER_T *sender = &fleet->senders[fleet->count++];
    *slot = (int16_t)fleet->count;
    sender->rid = rid;
    sender->counted_until = INT64_MIN;
    return sender;
}

// The mean dBm of the sender's latest packets.
double recent_dbm(const SENDER_T *sender) {
    if (!sender->recent_count) return 0;
    int sum = 0;
    for (int i = 0; i < sender->recent_count; i++)
        sum += dbm_of[sender->recent[i].lqi];
    return (double)sum / sender->recent_count;
}

// Below the limit turns it low or weak; it stays so until it is the margin
// above.
static bool judged(bool was, double value, double limit, double margin) {
    return value < limit || (was && value < limit + margin);
}

// Since when a flag holds: the time that turned it on, 0 while it is off.
static void flag_since(int64_t *since, bool on, int64_t time) {
    if (!on)
        *since = 0;
    else if (!*since)
        *since = time;
}

// Judged at time, its latest packet's.
static void judge(SENDER_T *sender, const LIMITS_T *limits, int64_t time) {
    bool was_troubled = sender->low || sender->weak;
    sender->low = judged(sender->low, sender->last_packet.PWR, limits->low_mv, LOW_MARGIN_MV);
    sender->weak = judged(sender->weak, recent_dbm(sender), limits->weak_dbm, WEAK_MARGIN_DB);
    flag_since(&sender->low_since, sender->low, time);
    flag_since(&sender->weak_since, sender->weak, time);
    if (was_troubled && !sender->low && !sender->weak) sender->well_since = time;
}

// Judged again, as it was when saved, by the limits of this run.
SENDER_T *fleet_restore(FLEET_T *fleet, const SENDER_T *saved) {
    int16_t *slot = index_slot(fleet, saved->rid);
    if (*slot || fleet->count == MAX_SENDERS) return NULL;
    SENDER_T *sender = &fleet->senders[fleet->count++];
    *slot = (int16_t)fleet->count;
    *sender = *saved;
    sender->counted_until = saved->last_time;
    fleet->revisions[fleet->count - 1]++;
    rhythm_restored(sender);
    const SENDER_RULE_T *rule;
    LIMITS_T limits = sender_limits(&fleet->limits, sender->rid, &rule);
    judge(sender, &limits, sender->last_time);
    return sender;
}

// Of a sender restored from a saved state: a packet at or before its saved
// latest time and older than every packet it remembers was counted by the
// run that saved it, as when a capture is read again. One of the time of
// those remembered is judged by its TMS (earlier_copy), as any other: a
// packet of its own is taken, whatever the saved times say, as after a
// clock that ran ahead when they were saved.
static bool counted_before(const SENDER_T *sender, int64_t time) {
    if (time > sender->counted_until) return false;
    for (int i = 0; i < sender->recent_count; i++)
        if (sender->recent[i].time <= time) return false;
    return true;
}

// The copy of this packet among the sender's latest, or NULL.
static RECENT_T *earlier_copy(SENDER_T *sender, const QUELLBEAM_T *packet, int64_t time) {
    for (int i = 0; i < sender->recent_count; i++) {
        RECENT_T *recent = &sender->recent[i];
        if (recent->tms == packet->TMS && llabs(recent->time - time) <= DUPLICATE_SECONDS)
            return recent;
    }
    return NULL;
}

// The better link replaces the copy's in the counts, and in the last packet
// when that is the copy.
static void take_better_link(SENDER_T *sender, RECENT_T *copy, const QUELLBEAM_T *packet) {
    if (packet->LQI <= copy->lqi) return;
    sender->dbm_counts[dbm_slot(copy->lqi)]--;
    sender->dbm_counts[dbm_slot(packet->LQI)]++;
    if (sender->last_packet.TMS == copy->tms && sender->last_time == copy->time)
        sender->last_packet.LQI = packet->LQI;
    copy->lqi = packet->LQI;
}

// A time's text, cut to the room of a sender's.
static void copy_time(char (&to)[ISO_TIME_SIZE], const char *iso) {
    size_t length = strnlen(iso, sizeof to - 1);
    memcpy(to, iso, length);
    to[length] = '\0';
}

// A PWR far above the packet's before it is a new battery, whose trend
// begins with it.
static void battery_values(SENDER_T *sender, const QUELLBEAM_T *packet, int64_t time) {
    if (time >= sender->last_time && packet->PWR >= sender->last_packet.PWR + BATTERY_RISE_MV) {
        sender->battery_since = time;
        memset(&sender->trend, 0, sizeof sender->trend);
    }
    if (packet->PWR < sender->pwr_min) sender->pwr_min = packet->PWR;
    if (time >= sender->battery_since) trend_record(&sender->trend, time, packet->PWR);
}

static void remember(SENDER_T *sender, const QUELLBEAM_T *packet, int64_t time) {
    RECENT_T *recent = &sender->recent[sender->recent_next];
    recent->time = time;
    recent->tms = packet->TMS;
    recent->lqi = packet->LQI;
    sender->recent_next = (sender->recent_next + 1) % RECENT_COUNT;
    if (sender->recent_count < RECENT_COUNT) sender->recent_count++;
}

static void first_packet(SENDER_T *sender, const QUELLBEAM_T *packet, int64_t time,
                         const char *iso) {
    sender->first_time = sender->last_time = time;
    sender->transmission_start = sender->heard_since = sender->battery_since = time;
    copy_time(sender->first, iso);
    sender->pwr_min = packet->PWR;
    sender->last_packet = *packet;
}

static void add_packet(SENDER_T *sender, const QUELLBEAM_T *packet, int64_t time, const char *iso,
                       const LIMITS_T *limits) {
    if (sender->packets == 0)
        first_packet(sender, packet, time, iso);
    else if (time > sender->last_time)
        rhythm_heard(sender, time, limits);
    if (time < sender->first_time) {
        sender->first_time = time;
        copy_time(sender->first, iso);
    }
    battery_values(sender, packet, time);
    if (time >= sender->last_time) {
        sender->last_time = time;
        copy_time(sender->last, iso);
        sender->last_packet = *packet;
    }
    sender->packets++;
    sender->dbm_counts[dbm_slot(packet->LQI)]++;
    remember(sender, packet, time);
}

RECORDED fleet_record(FLEET_T *fleet, const QUELLBEAM_T *packet, int64_t time, const char *iso,
                      SENDER_T **sender) {
    fleet->totals.packets++;
    *sender = find_sender(fleet, packet->RID, time);
    if (!*sender) {
        fleet->totals.turned_away++;
        return TURNED_AWAY;
    }
    // Its own limits, where the owner's rules give it some.
    const SENDER_RULE_T *rule;
    LIMITS_T limits = sender_limits(&fleet->limits, packet->RID, &rule);
    if (counted_before(*sender, time)) {
        fleet->totals.duplicates++;
        return DUPLICATE;
    }
    RECENT_T *copy = earlier_copy(*sender, packet, time);
    if (copy) {
        fleet->totals.duplicates++;
        take_better_link(*sender, copy, packet);
        judge(*sender, &limits, (*sender)->last_time);
        fleet->revisions[*sender - fleet->senders]++;
        return DUPLICATE;
    }
    add_packet(*sender, packet, time, iso, &limits);
    judge(*sender, &limits, (*sender)->last_time);
    fleet->revisions[*sender - fleet->senders]++;
    return KEPT;
}

// A time after latest, of a clock that ran ahead, as now.
static void pull_back(int64_t *time, int64_t latest, int64_t now) {
    if (*time > latest) *time = now;
}

// What the run that saved a sender is known to have counted by latest: its
// packets up to the latest of its times that are not after it. Those after
// it, pulled back to now, tell nothing of the packets before now.
static int64_t counted_by(const SENDER_T *sender, int64_t latest) {
    int64_t until = sender->first_time <= latest ? sender->first_time : INT64_MIN;
    for (int i = 0; i < sender->recent_count; i++)
        if (sender->recent[i].time <= latest && sender->recent[i].time > until)
            until = sender->recent[i].time;
    return until;
}

// The sender's times, its marks', its history's and its trend's.
static void sender_pulled_back(FLEET_T *fleet, int place, int64_t latest, int64_t now) {
    SENDER_T *sender = &fleet->senders[place];
    sender->counted_until = counted_by(sender, latest);
    int64_t *times[] = {&sender->first_time,    &sender->last_time,   &sender->transmission_start,
                        &sender->battery_since, &sender->heard_since, &sender->well_since,
                        &sender->low_since,     &sender->weak_since};
    for (int64_t *time : times)
        pull_back(time, latest, now);
    for (int i = 0; i < sender->recent_count; i++)
        pull_back(&sender->recent[i].time, latest, now);
    pull_back(&fleet->marks[place].heard, latest, now);
    pull_back(&fleet->marks[place].battery, latest, now);
    for (HISTORY_COLUMN_T &column : fleet->history[place].columns)
        if (column.packets && column.start > latest) column = HISTORY_COLUMN_T{};
    for (TREND_BUCKET_T &bucket : sender->trend.buckets)
        if (bucket.packets && bucket.start > latest) bucket = TREND_BUCKET_T{};
    fleet->revisions[place]++;
}

int fleet_pull_back(FLEET_T *fleet, int64_t latest, int64_t now) {
    int count = 0;
    for (int place = 0; place < fleet->count; place++) {
        if (fleet->senders[place].last_time <= latest) continue;
        sender_pulled_back(fleet, place, latest, now);
        count++;
    }
    return count;
}

// A limit of its own that changed turns low or weak at once, not at its
// next packet, which may be an hour away.
void fleet_rules_changed(FLEET_T *fleet) {
    for (int place = 0; place < fleet->count; place++) {
        SENDER_T *sender = &fleet->senders[place];
        const SENDER_RULE_T *rule;
        LIMITS_T limits = sender_limits(&fleet->limits, sender->rid, &rule);
        judge(sender, &limits, sender->last_time);
        fleet->revisions[place]++;
    }
}

bool only_takes(const ONLY_T *only, uint32_t rid) {
    if (only->count == 0) return true;
    for (int i = 0; i < only->count; i++)
        if (only->rids[i] == rid) return true;
    return false;
}
