/*
 * Feeds the messages of one MQTT link into the caller's input. subscription_open makes the
 * settings, keeps the topic and the input in statics and hangs two callbacks on the link: one
 * subscribes at each connection, the other pushes each payload. The callbacks ignore their context
 * pointer and use those statics, so there can be one subscription at a time. subscription_close
 * reads the input's count of drops, so it may follow only a subscription_open that succeeded.
 */
#include "tools/senders/read/subscription.h"

#include <inttypes.h>
#include <stdio.h>

#include "tools/capture/mqtt.h"
#include "tools/capture/mqtt_options.h"
#include "tools/capture/say.h"
#include "tools/senders/out/outputs.h"

// QoS 1, so that what a receiver publishes with QoS 1 arrives so; a message
// that comes twice is one packet to the fleet.
enum { SUBSCRIPTION_QOS = 1 };

static MQTT_T link;
// Static, as the settings are a local of subscription_open while the link goes on after it
// returns.
static char password[MQTT_PASSWORD_SIZE];
static const char *topic;
static INPUT_T *messages;

// Subscribing here, not once in subscription_open, is what brings the topic back after a lost
// connection. A failure is only said: the link stays open.
static void on_connected(void *) {
    if (!mqtt_subscribe(&link, topic, SUBSCRIPTION_QOS))
        say("quellbeam-senders: MQTT: cannot subscribe to \"%s\"", topic);
}

// The topic of the message is ignored, so records of all receivers reach the input alike, told
// apart only by what the payload holds.
static void on_message(void *, const char *, const char *payload, size_t length) {
    input_push(messages, payload, length);
}

bool subscription_open(const SENDERS_OPTIONS_T *options, INPUT_T *input) {
    MQTT_SETTINGS_T settings;
    if (!mqtt_settings(&options->link, "quellbeam-senders", "quellbeam-subscribe",
                       options->subscribe, &settings, password, sizeof password))
        return false;
    // The topic and the input must be set before mqtt_open, since the callbacks read them and may
    // run from then on.
    topic = options->topic ? options->topic : DEFAULT_SUBSCRIPTION;
    messages = input;
    settings.connected = on_connected;
    settings.message = on_message;
    return mqtt_open(&link, &settings);
}

void subscription_close(void) {
    mqtt_close(&link, NULL, NULL);
    // Looked at after the link is closed, so that the number said covers the whole run; with
    // nothing dropped, nothing is said.
    if (messages->dropped > 0)
        say("quellbeam-senders: %" PRId64 " MQTT messages dropped: they came faster than "
            "they could be read",
            messages->dropped);
}
