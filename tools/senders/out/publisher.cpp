#include "tools/senders/out/publisher.h"

#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "platform/platform.h"
#include "tools/capture/mqtt.h"
#include "tools/capture/mqtt_options.h"
#include "tools/capture/say.h"
#include "tools/capture/wait.h"
#include "tools/senders/core/sender_json.h"
#include "tools/senders/out/discovery.h"
#include "tools/senders/out/outputs.h"
#include "tools/senders/out/published.h"
#include "tools/senders/out/topics.h"

enum {
    STATE_PAUSE_MS = 1000,    // a sender's state goes at most once a second
    TOTALS_PAUSE_MS = 10000,  // and the totals every 10 s
    ANSWER_PAUSE_MS = 1000,   // the longest pause before Home Assistant is answered
    ANSWERS_APART_MS = 10000, // and the least time from one answer to the next
    // What the link may hold, unsent or not yet acknowledged, before more
    // is handed to it: far below its own limit, so that nothing is dropped.
    ROOM_BYTES = 256 * 1024,
    ROOM_MESSAGES = 200,
    CONNECT_WAIT_MS = 10000, // how long the end waits for a broker not yet there
    FINISH_MS = 30000,       // for what is due at the end
    LEAF_SIZE = 16,
};

static PUBLISHED_T published[MAX_SENDERS];
static MQTT_T link;
static bool publishing; // the link is open
static bool from_files;
static const SENDERS_OPTIONS_T *options;
static const FLEET_T *fleet;
static const SNAPSHOT_T *latest; // the snapshot that the senders' states are taken from
static char node[NODE_SIZE];
static char password[MQTT_PASSWORD_SIZE];
static char state_topic[MQTT_TOPIC_SIZE];  // the bridge's, and its will
static char status_topic[MQTT_TOPIC_SIZE]; // where Home Assistant says it is online
static char page[PAGE_URL_SIZE];           // -http's, for the devices to link to
static DISCOVERY_T discovery;
static bool bridge_due;        // the bridge's configs
static int64_t totals_at_ms;   // when the totals go next
static int64_t answer_at_ms;   // when Home Assistant is answered; 0 for no question
static int64_t answered_at_ms; // when it was answered last; 0 for never
static int cursor;             // where the next look for what is due begins
static bool more;              // something due waits for room
static uint32_t seed;          // of the pause before an answer

static bool room(void) {
    return mqtt_room(&link, ROOM_BYTES, ROOM_MESSAGES);
}

static bool put(const char *topic, const char *payload, size_t length) {
    return mqtt_publish(&link, topic, payload, length, 1, true);
}

static void put_config(void *context, const char *topic, const char *payload, size_t length) {
    bool *all = (bool *)context;
    if (!put(topic, payload, length)) *all = false;
}

// Every sender in MQTT, and the bridge, owe all they have.
static void owe_all(void) {
    for (int i = 0; i < fleet->count; i++)
        if (published[i].appeared) owe_sender(&published[i], options->discovery);
    bridge_due = options->discovery;
    totals_at_ms = 0;
    more = true;
}

// A pause of up to ANSWER_PAUSE_MS, different from the bridges beside it
// (xorshift, seeded by the clock).
static int64_t answer_pause(void) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed % (ANSWER_PAUSE_MS + 1);
}

// The bridge's own state is followed too: the will of a session that this
// run's took over (of a run that was killed) may come after this run's
// "online", and would stand while it runs.
static void connected(void *) {
    (void)put(state_topic, ONLINE, strlen(ONLINE)); // a link just up has room
    (void)mqtt_subscribe(&link, state_topic, 1);
    if (options->discovery) (void)mqtt_subscribe(&link, status_topic, 1);
    owe_all();
}

static bool is(const char *payload, size_t length, const char *word) {
    return length == strlen(word) && memcmp(payload, word, length) == 0;
}

// Home Assistant's "online", which it sends at its start, is answered after
// a pause, once for however many come within ANSWERS_APART_MS; an "offline"
// of the bridge that this run did not send, with "online".
static void message(void *, const char *topic, const char *payload, size_t length) {
    if (!publishing) return; // the end's "offline" comes back too
    if (strcmp(topic, state_topic) == 0 && is(payload, length, OFFLINE)) {
        (void)put(state_topic, ONLINE, strlen(ONLINE)); // a lost one comes with the next connection
        return;
    }
    if (strcmp(topic, status_topic) != 0 || !is(payload, length, ONLINE) || answer_at_ms) return;
    answer_at_ms = clock_now_ms() + answer_pause();
    if (answered_at_ms && answer_at_ms < answered_at_ms + ANSWERS_APART_MS)
        answer_at_ms = answered_at_ms + ANSWERS_APART_MS;
}

// The URL of -http's page, NULL without -http; where it listens on every
// address, at this machine's name (or the node, when it has none).
static const char *live_page(void) {
    char host[NODE_SIZE];
    if (!options->http) return NULL;
    if (!host_name(host, sizeof host)) (void)snprintf(host, sizeof host, "%s", node);
    return page_url(page, sizeof page, options->http, host) ? page : NULL;
}

static bool wanted(const SENDERS_OPTIONS_T *given) {
    return given->mqtt != NULL;
}

static bool start(const SENDERS_OPTIONS_T *given, FLEET_T *senders) {
    options = given;
    fleet = senders;
    from_files = options->file_count > 0;
    node_name(&options->link, node, sizeof node);
    bridge_topic(state_topic, sizeof state_topic, node, "state");
    (void)snprintf(status_topic, sizeof status_topic, "%s/status", options->discovery_prefix);
    discovery = DISCOVERY_T{options->discovery_prefix, node, live_page()};
    MQTT_SETTINGS_T settings;
    if (!mqtt_settings(&options->link, "quellbeam-senders", "quellbeam-senders", options->mqtt,
                       &settings, password, sizeof password))
        return false;
    settings.will_topic = state_topic;
    settings.will_payload = OFFLINE;
    settings.connected = connected;
    settings.message = message;
    seed = (uint32_t)clock_now_ms() | 1;
    publishing = mqtt_open(&link, &settings);
    return publishing;
}

static bool put_leaf(uint32_t rid, const char *leaf, const char *payload, size_t length) {
    char topic[MQTT_TOPIC_SIZE];
    sender_topic(topic, sizeof topic, node, rid, leaf);
    return put(topic, payload, length);
}

static bool put_state(int place, PUBLISHED_T *owed, int64_t ms) {
    const SUMMARY_T *summary = snapshot_summary(latest, place);
    char json[SENDER_JSON_SIZE];
    size_t length = sender_json(summary, json, sizeof json);
    if (!put_leaf(summary->sender->rid, "state", json, length)) return false;
    owed->state = summary->state;
    owed->state_at_ms = ms;
    owed->state_due = owed->state_now = false;
    return true;
}

static void put_empty(void *context, const char *topic, const char *, size_t) {
    bool *all = (bool *)context;
    if (!put(topic, "", 0)) *all = false;
}

// The retained topics of the sender rid, each emptied, which removes them
// from the broker and its entities from Home Assistant: its configs first,
// then its availability and its state. Of a sender gone from its place,
// and of a retired one.
static bool remove_topics(uint32_t rid) {
    bool all = true;
    if (options->discovery) sender_discovery(&discovery, rid, NULL, NULL, put_empty, &all);
    for (const char *leaf : {"availability", "state"})
        all = all && put_leaf(rid, leaf, "", 0);
    return all;
}

// The place went to another sender since it was looked at: what MQTT has
// of the one before is owed its removal.
static void look_reborn(int place) {
    if (published_reborn(&published[place], fleet->births[place])) more = true;
}

// What the sender at place owes, in the order Home Assistant needs it: its
// configs before the topics they name, and its state before a change of
// its availability, so that an entity that comes back (or goes) shows the
// values of that moment, never the ones before (a battery low that would
// read "off" for an instant as the sender returns). What does not go stays
// owed.
static void serve_sender(int place, int64_t ms) {
    const SENDER_T *sender = &fleet->senders[place];
    PUBLISHED_T *owed = &published[place];
    if (owed->removal_due) {
        if (!remove_topics(owed->gone_rid)) return;
        owed->removal_due = false;
    }
    if (owed->retire_due) {
        if (!remove_topics(sender->rid)) return;
        owed->retire_due = false;
    }
    if (owed->retired) return;
    if (owed->configs_due) {
        bool all = true;
        sender_discovery(&discovery, sender->rid, owed->name, owed->place, put_config, &all);
        if (!all) return;
        owed->configs_due = false;
    }
    if (owed->availability_due) {
        if (!put_state(place, owed, ms)) return;
        const char *availability = owed->online ? ONLINE : OFFLINE;
        if (!put_leaf(sender->rid, "availability", availability, strlen(availability))) return;
        owed->availability_due = false;
    }
    if (owed->state_due && (owed->state_now || ms - owed->state_at_ms >= STATE_PAUSE_MS))
        (void)put_state(place, owed, ms); // owed still when it did not go
}

static void serve_bridge(int64_t ms) {
    if (bridge_due) {
        bool all = true;
        bridge_discovery(&discovery, put_config, &all);
        bridge_due = !all;
    }
    if (ms < totals_at_ms) return;
    char json[TOTALS_JSON_SIZE], topic[MQTT_TOPIC_SIZE];
    size_t length = totals_json(fleet, json, sizeof json);
    bridge_topic(topic, sizeof topic, node, "totals");
    if (put(topic, json, length)) totals_at_ms = ms + TOTALS_PAUSE_MS;
}

static void serve(void *) {
    if (!publishing || !latest || link.status != MQTT_UP) return;
    int64_t ms = clock_now_ms();
    if (answer_at_ms && ms >= answer_at_ms) {
        answer_at_ms = 0;
        answered_at_ms = ms;
        owe_all();
    }
    if (room()) serve_bridge(ms);
    more = bridge_due;
    for (int looked = 0; looked < fleet->count; looked++) {
        int place = (cursor + looked) % fleet->count;
        if (!room()) {
            cursor = place;
            more = true;
            return;
        }
        serve_sender(place, ms);
        if (published_owes(&published[place])) more = true;
    }
}

// No socket of its own (the link's are the link's): only the time by which
// what is due must go.
static int gather(void *, WAIT_SOCKET_T *, int, int *timeout_ms) {
    if (!publishing) return 0;
    if (more && link.status == MQTT_UP && room()) *timeout_ms = 0;
    if (answer_at_ms) {
        int64_t left = answer_at_ms - clock_now_ms();
        if (left < 0) left = 0;
        if (*timeout_ms < 0 || left < *timeout_ms) *timeout_ms = (int)left;
    }
    return 0;
}

// The sender has appeared, or was heard, or the tick looked at it.
static void look(PUBLISHED_T *owed, const SUMMARY_T *summary) {
    published_look(owed, summary, options->discovery);
    if (published_owes(owed)) more = true;
}

static bool appears(const SENDER_T *sender, PUBLISHED_T *owed) {
    bool appeared = published_appears(owed, sender, options->mqtt_after, options->discovery);
    if (published_owes(owed)) more = true;
    return appeared;
}

// Of a replay nothing goes: its ages are not yet the senders' own.
static void heard(const SNAPSHOT_T *snapshot, int place) {
    if (snapshot->replaying) return;
    latest = snapshot;
    look_reborn(place);
    PUBLISHED_T *owed = &published[place];
    if (!appears(&fleet->senders[place], owed)) return;
    owed->state_due = true;
    look(owed, snapshot_summary(snapshot, place));
}

// The senders that the snapshot has: one that came since is looked at
// with the next.
static void look_all(const SNAPSHOT_T *snapshot) {
    latest = snapshot;
    for (int place = 0; place < snapshot->count; place++) {
        look_reborn(place);
        if (appears(&fleet->senders[place], &published[place]))
            look(&published[place], snapshot_summary(snapshot, place));
    }
}

// A sender restored from -state appears at the first tick, heard or not;
// the tick that ends a replay looks at every sender once.
static void tick(const SNAPSHOT_T *snapshot) {
    if (publishing && !snapshot->replaying) look_all(snapshot);
}

// From files the link has had no turn yet, and a short input may end
// before the broker answered: the end waits for it a while. A broker that
// was there and went is not waited for.
static void wait_connected(void) {
    int64_t end = clock_now_ms() + CONNECT_WAIT_MS;
    while (link.status == MQTT_DOWN && !stop_signal() && clock_now_ms() < end)
        (void)wait_for(100, false);
}

// Everything owed handed to the link and acknowledged; false when that did
// not happen within timeout_ms.
static bool send_all(int timeout_ms) {
    int64_t end = clock_now_ms() + timeout_ms;
    for (;;) {
        serve(NULL);
        int64_t left = end - clock_now_ms();
        if (link.status != MQTT_UP || left <= 0) return false;
        if (!more) return mqtt_flush((int)left);
        (void)wait_for(room() ? 0 : 100, false);
    }
}

static bool finish(const SNAPSHOT_T *snapshot) {
    if (!publishing) return true;
    look_all(snapshot);
    for (int place = 0; place < snapshot->count; place++)
        if (published[place].appeared) // what the form shows
            published[place].state_due = published[place].state_now = true;
    totals_at_ms = 0;
    if (from_files || !link.ever_up) wait_connected();
    bool sent = send_all(FINISH_MS);
    publishing = false;
    mqtt_close(&link, state_topic, OFFLINE);
    if (mqtt_refused()) return false;
    if (!from_files || sent) return true;
    say("quellbeam-senders: MQTT: the senders of the files were not all "
        "published: the broker did not take them in time");
    return false;
}

static const WAIT_SOURCE_T SOURCE = {gather, serve, NULL};

const OUTPUT_T mqtt_output = {
    wanted, start, OUTPUT_REFUSED, heard, NULL, tick, finish, &SOURCE, NULL, NULL,
};
