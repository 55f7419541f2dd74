#include "tools/decode/publishing.h"

#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "tools/capture/mqtt.h"
#include "tools/capture/say.h"
#include "tools/capture/wait.h"

enum {
    ROOM_WAIT_MS = 100,
    // Whatever is still held at the end has this long to leave: at most
    // what the link holds while its broker is slow.
    FINISH_MS = 10000,
};

static MQTT_T link;
static char topic[MQTT_TOPIC_SIZE];
static char password[MQTT_PASSWORD_SIZE];
static int qos;
static int64_t dropped; // since the last word of it

bool publishing_valid_topic(const char *text) {
    return mqtt_topic_valid(text, sizeof topic);
}

static void tell_dropped(const char *when) {
    if (dropped == 0) return;
    say("quellbeam-decode: %" PRId64 " record%s dropped %s", dropped, dropped == 1 ? "" : "s",
        when);
    dropped = 0;
}

// Each connection, the first too: the records that found no link are told.
static void on_connected(void *) {
    tell_dropped("while the broker was away");
}

bool publishing_start(const PUBLISHING_T *publishing) {
    MQTT_SETTINGS_T settings;
    if (!mqtt_settings(&publishing->link, "quellbeam-decode", "quellbeam-decode", publishing->url,
                       &settings, password, sizeof password))
        return false;
    settings.connected = on_connected;
    if (publishing->topic) {
        (void)snprintf(topic, sizeof topic, "%s", publishing->topic);
    } else {
        char node[NODE_SIZE];
        node_name(&publishing->link, node, sizeof node);
        (void)snprintf(topic, sizeof topic, "quellbeam/%s/packet", node);
    }
    qos = publishing->qos;
    dropped = 0;
    if (!mqtt_open(&link, &settings)) return false;
    // Up, refused, or the first attempt failed (and said so): a connection
    // that the broker never answers is given up by the link in time.
    while (link.status == MQTT_DOWN && !link.told_down && !stop_signal())
        (void)wait_for(ROOM_WAIT_MS, false);
    return !mqtt_refused();
}

bool publish_record(const char *record, size_t length, bool wait_for_room) {
    for (int tries = 0;; tries++) {
        if (mqtt_refused()) return false;
        if (mqtt_publish(&link, topic, record, length, qos, false)) {
            // Those of a broker away were told when it came back.
            tell_dropped("while the broker was slow");
            return true;
        }
        // Up and holding bytes unsent or messages not yet acknowledged (room
        // for a byte and a message only while it holds none): the broker is
        // slow, not away.
        bool busy = link.status == MQTT_UP && !mqtt_room(&link, 1, 1);
        if (!wait_for_room || !busy || stop_signal()) break;
        // The link may have sent what it held since it was last served: a
        // look first, then waits for the broker to take more.
        (void)wait_for(tries == 0 ? 0 : ROOM_WAIT_MS, false);
    }
    dropped++;
    return true;
}

bool publishing_finish(void) {
    bool left = mqtt_flush(FINISH_MS);
    if (!left)
        say("quellbeam-decode: MQTT broker %s:%d: records published did not leave in time",
            link.settings.url.host, link.settings.url.port);
    tell_dropped(link.status == MQTT_UP ? "while the broker was slow" : "as the broker was away");
    bool refused = mqtt_refused();
    mqtt_close(&link, NULL, NULL);
    return left && !refused;
}
