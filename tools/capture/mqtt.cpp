#include "tools/capture/mqtt.h"

// Before any header that may bring Winsock's along.
#include "platform/sockets.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/platform.h"
#include "tools/capture/say.h"
#include "tools/capture/wait.h"

bool mqtt_room(const MQTT_T *link, int64_t bytes, int64_t messages) {
    return link->backlog < bytes && link->unacknowledged < messages;
}

#if QUELLBEAM_MQTT

#include <mosquitto.h>

enum {
    FIRST_PAUSE_MS = 1000,
    LONGEST_PAUSE_MS = 60000,
    CONNECT_TIMEOUT_MS = 10000, // a broker that takes the connection and never answers
    SERVICE_MS = 1000,          // the keepalive needs the library called now and then
    // What one link may hold unsent while its broker is slow; beyond it
    // messages are dropped rather than held without bound.
    BACKLOG_LIMIT = 4 * 1024 * 1024,
    // The library holds a QoS 1 message until the broker acknowledges it,
    // beyond the few that it has in flight: so many at most.
    UNACKNOWLEDGED_LIMIT = 4096,
    KEEPALIVE_S = 30,
};

// The open links, NULL where a place is free. mqtt_open fills a place and mqtt_close empties it.
static MQTT_T *links[MQTT_LINKS];
// Neither is ever reset: the library is started once, and one lasting refusal stays known after
// its link is closed.
static bool library_started, refused;

bool mqtt_built(void) {
    return true;
}

bool mqtt_refused(void) {
    return refused;
}

static void tell(const MQTT_T *mqtt, const char *what) {
    const MQTT_SETTINGS_T *settings = &mqtt->settings;
    say("%s: MQTT broker %s:%d: %s", settings->program, settings->url.host, settings->url.port,
        what);
}

// Refusals that another attempt would only repeat.
static bool refusal_for_good(int code) {
    // Code 3, an unavailable broker, is left out because it may pass: on_disconnect then plans
    // another attempt.
    return code == 1 || code == 2 || code == 4 || code == 5;
}

static const char *refusal_reason(int code) {
    switch (code) {
    case 1:
        return "refused the connection: it does not speak this protocol version";
    case 2:
        return "refused the client id";
    case 4:
        return "refused the login: bad user name or password";
    case 5:
        return "refused the login: not authorised (a wrong password or an unknown user)";
    default:
        return "refused the connection: the broker is unavailable";
    }
}

static void down(MQTT_T *mqtt, const char *reason) {
    if (!mqtt->told_down) {
        char text[256];
        (void)snprintf(text, sizeof text, "%s (%s); trying again",
                       mqtt->ever_up ? "connection lost" : "cannot connect", reason);
        tell(mqtt, text);
        mqtt->told_down = true;
    }
    if (mqtt->status != MQTT_REFUSED) mqtt->status = MQTT_DOWN;
    mqtt->retry_at_ms = clock_now_ms() + mqtt->pause_ms;
    mqtt->pause_ms *= 2;
    if (mqtt->pause_ms > LONGEST_PAUSE_MS) mqtt->pause_ms = LONGEST_PAUSE_MS;
    mqtt->unacknowledged = 0;
    mqtt->backlog = 0;
}

static void on_connect(struct mosquitto *, void *context, int code) {
    MQTT_T *mqtt = (MQTT_T *)context;
    if (code != 0) {
        if (refusal_for_good(code)) {
            tell(mqtt, refusal_reason(code));
            mqtt->status = MQTT_REFUSED;
            refused = true;
        }
        return; // the library closes the link, and says so in on_disconnect
    }
    if (mqtt->told_down) tell(mqtt, mqtt->ever_up ? "connected again" : "connected");
    mqtt->told_down = false;
    mqtt->ever_up = true;
    mqtt->status = MQTT_UP;
    mqtt->pause_ms = FIRST_PAUSE_MS;
    if (mqtt->settings.connected) mqtt->settings.connected(mqtt->settings.context);
}

static void on_disconnect(struct mosquitto *, void *context, int code) {
    MQTT_T *mqtt = (MQTT_T *)context;
    mqtt->socket_open = false;
    // A link being closed or refused for good gets no report and no further attempt.
    if (mqtt->status == MQTT_CLOSED || mqtt->status == MQTT_REFUSED) return;
    down(mqtt, code == 0 ? "closed" : mosquitto_strerror(code));
}

static void on_publish(struct mosquitto *, void *context, int) {
    MQTT_T *mqtt = (MQTT_T *)context;
    // down sets the count to zero, so an acknowledgement may find nothing left to subtract.
    if (mqtt->unacknowledged > 0) mqtt->unacknowledged--;
}

static void on_message(struct mosquitto *, void *context, const struct mosquitto_message *message) {
    MQTT_T *mqtt = (MQTT_T *)context;
    if (mqtt->settings.message)
        mqtt->settings.message(mqtt->settings.context, message->topic,
                               (const char *)message->payload, (size_t)message->payloadlen);
}

static bool set_up(MQTT_T *mqtt) {
    const MQTT_SETTINGS_T *settings = &mqtt->settings;
    struct mosquitto *client = mqtt->client;
    mosquitto_connect_callback_set(client, on_connect);
    mosquitto_disconnect_callback_set(client, on_disconnect);
    mosquitto_publish_callback_set(client, on_publish);
    mosquitto_message_callback_set(client, on_message);
    if (settings->url.user[0] &&
        mosquitto_username_pw_set(client, settings->url.user,
                                  settings->password && settings->password[0] ? settings->password
                                                                              : NULL) != 0)
        return false;
    if (settings->will_topic &&
        mosquitto_will_set(client, settings->will_topic, (int)strlen(settings->will_payload),
                           settings->will_payload, 1, true) != 0)
        return false;
    if (!settings->url.tls) return true;
    int tls = settings->ca_file
                  ? mosquitto_tls_set(client, settings->ca_file, NULL, NULL, NULL, NULL)
                  : mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    if (tls == MOSQ_ERR_NOT_SUPPORTED) {
        say("%s: this build has no TLS: mqtts:// cannot be used", settings->program);
        return false;
    }
    return tls == 0;
}

// Starts a connection without waiting for the broker's answer, which on_connect receives later.
// The first call hands over host, port and keepalive; later ones reuse what the library has kept.
static void attempt(MQTT_T *mqtt, bool first) {
    const MQTT_URL_T *url = &mqtt->settings.url;
    int keepalive = mqtt->settings.keepalive_s > 0 ? mqtt->settings.keepalive_s : KEEPALIVE_S;
    int code = first ? mosquitto_connect_async(mqtt->client, url->host, url->port, keepalive)
                     : mosquitto_reconnect_async(mqtt->client);
    if (code != 0) {
        mqtt->socket_open = false;
        down(mqtt, code == MOSQ_ERR_ERRNO ? strerror(errno) : mosquitto_strerror(code));
        return;
    }
    // Open means only that there is a socket to wait for; the link is up once on_connect has run.
    mqtt->socket_open = true;
    mqtt->connect_deadline_ms = clock_now_ms() + CONNECT_TIMEOUT_MS;
}

// A TLS handshake that the library goes on with over a socket that failed
// (a connection refused, a broker that hung up): it would try it again at
// every wait, at once, until the connection time-out. A failure is a lost
// connection, tried again after the pause as a plain link's is.
static bool handshake_failed(MQTT_T *mqtt) {
    if (!mqtt->settings.url.tls || mqtt->status == MQTT_UP) return false;
    int failure = socket_failure(mosquitto_socket(mqtt->client));
    if (failure == 0) return false;
    (void)mosquitto_disconnect(mqtt->client); // the next attempt closes the socket
    mqtt->socket_open = false;
    down(mqtt, strerror(failure));
    return true;
}

// One look at a link: whatever its socket has, whatever it has to write,
// and its keepalive; or the next attempt once the pause is over.
static void serve(MQTT_T *mqtt, int64_t now) {
    if (mqtt->status == MQTT_REFUSED) return;
    if (!mqtt->socket_open) {
        if (mqtt->status == MQTT_DOWN && now >= mqtt->retry_at_ms) attempt(mqtt, false);
        return;
    }
    if (handshake_failed(mqtt)) return;
    int code = mosquitto_loop(mqtt->client, 0, 1);
    if (mqtt->status == MQTT_REFUSED) return;
    if (code != 0 && mqtt->socket_open) {
        // Lost without the library's word (as when the connection failed).
        mqtt->socket_open = false;
        down(mqtt, code == MOSQ_ERR_ERRNO ? strerror(errno) : mosquitto_strerror(code));
        return;
    }
    if (mqtt->status != MQTT_UP && mqtt->socket_open && now >= mqtt->connect_deadline_ms) {
        (void)mosquitto_disconnect(mqtt->client);
        mqtt->socket_open = false;
        down(mqtt, "no answer");
        return;
    }
    if (!mosquitto_want_write(mqtt->client)) mqtt->backlog = 0;
}

// Every link looked at: after every wait, as the links' source, and by the
// flush.
static void serve_all(void *) {
    int64_t now = clock_now_ms();
    for (MQTT_T *mqtt : links)
        if (mqtt) serve(mqtt, now);
}

// The wait ends in time for a link's next attempt, connection time-out or
// keepalive.
static int link_timeout(int timeout_ms) {
    int64_t now = clock_now_ms();
    for (const MQTT_T *mqtt : links) {
        if (!mqtt || mqtt->status == MQTT_REFUSED) continue;
        // An open link allows 1000 ms, a waiting one the rest of its pause. With a timeout_ms of
        // 5000, one open link and one due in 400 ms, the wait is 400.
        int64_t until = mqtt->socket_open ? (int64_t)SERVICE_MS : mqtt->retry_at_ms - now;
        if (until < 0) until = 0;
        // A negative timeout_ms waits for good, so any link's time replaces it; with no link to
        // serve it stays negative.
        if (timeout_ms < 0 || until < timeout_ms) timeout_ms = (int)until;
    }
    return timeout_ms;
}

// The sockets of the links that have one, for the wait.
static int gather(void *, WAIT_SOCKET_T *sockets, int room, int *timeout_ms) {
    int count = 0;
    for (const MQTT_T *mqtt : links) {
        if (!mqtt || !mqtt->socket_open || count == room) continue;
        sockets[count].socket = mosquitto_socket(mqtt->client);
        sockets[count].write = mosquitto_want_write(mqtt->client);
        count++;
    }
    *timeout_ms = link_timeout(*timeout_ms);
    return count;
}

// The links are a source of the wait while one is open.
static const WAIT_SOURCE_T LINKS_SOURCE = {gather, serve_all, NULL};

static bool any_link(void) {
    for (const MQTT_T *mqtt : links)
        if (mqtt) return true;
    return false;
}

bool mqtt_open(MQTT_T *mqtt, const MQTT_SETTINGS_T *settings) {
    memset(mqtt, 0, sizeof *mqtt);
    mqtt->settings = *settings;
    int place = 0;
    while (place < MQTT_LINKS && links[place])
        place++;
    if (place == MQTT_LINKS) return false;
    if (!library_started) mosquitto_lib_init();
    library_started = true;
    mqtt->client = mosquitto_new(settings->client_id[0] ? settings->client_id : NULL, true, mqtt);
    if (!mqtt->client) {
        say("%s: MQTT: %s", settings->program, strerror(errno));
        return false;
    }
    if (!set_up(mqtt)) {
        mosquitto_destroy(mqtt->client);
        mqtt->client = NULL;
        say("%s: MQTT: the settings of the link cannot be used", settings->program);
        return false;
    }
    // The wait has room for every source of the programs, which have two.
    if (!any_link()) (void)wait_add(&LINKS_SOURCE);
    links[place] = mqtt;
    mqtt->status = MQTT_DOWN;
    mqtt->pause_ms = FIRST_PAUSE_MS;
    attempt(mqtt, true);
    return true;
}

// False means that the message was not taken, and it is not kept for later.
bool mqtt_publish(MQTT_T *mqtt, const char *topic, const char *payload, size_t length, int qos,
                  bool retain) {
    // The limit is tested before this message is added, so the backlog can pass it by one message.
    if (mqtt->status != MQTT_UP || mqtt->backlog > BACKLOG_LIMIT) return false;
    if (qos > 0 && mqtt->unacknowledged >= UNACKNOWLEDGED_LIMIT) return false;
    if (mosquitto_publish(mqtt->client, NULL, topic, (int)length, payload, qos, retain) != 0)
        return false;
    if (qos > 0) mqtt->unacknowledged++;
    // Grows by payload and topic, 100 for 90 bytes under a topic of 10, and is never reduced
    // piecemeal: serve sets it to zero once the library has nothing to write.
    mqtt->backlog += (int64_t)(length + strlen(topic));
    return true;
}

// Works only while the link is up. The client is made with a clean session, so subscriptions have
// to be made again after each connection, best from the connected callback.
bool mqtt_subscribe(MQTT_T *mqtt, const char *topic, int qos) {
    return mqtt->status == MQTT_UP && mosquitto_subscribe(mqtt->client, NULL, topic, qos) == 0;
}

// Links that are not up are passed over, since waiting cannot empty them; true therefore says
// nothing about their messages.
static bool all_sent(void) {
    for (const MQTT_T *mqtt : links)
        if (mqtt && mqtt->status == MQTT_UP &&
            (mqtt->unacknowledged > 0 || mosquitto_want_write(mqtt->client)))
            return false;
    return true;
}

bool mqtt_flush(int timeout_ms) {
    int64_t end = clock_now_ms() + timeout_ms;
    for (;;) {
        serve_all(NULL);
        if (all_sent()) return true;
        int64_t left = end - clock_now_ms();
        if (left <= 0) return false;
        (void)wait_for((int)(left < 100 ? left : 100), false);
    }
}

void mqtt_close(MQTT_T *mqtt, const char *topic, const char *payload) {
    if (!mqtt->client) return;
    if (topic) (void)mqtt_publish(mqtt, topic, payload, strlen(payload), 1, true);
    (void)mqtt_flush(2000);
    bool up = mqtt->status == MQTT_UP;
    mqtt->status = MQTT_CLOSED; // the end of the connection is no loss
    if (up) {
        (void)mosquitto_disconnect(mqtt->client);
        (void)mosquitto_loop(mqtt->client, 0, 1); // the DISCONNECT leaves
    }
    for (MQTT_T *&link : links)
        if (link == mqtt) link = NULL;
    if (!any_link()) wait_remove(&LINKS_SOURCE);
    mosquitto_destroy(mqtt->client);
    mqtt->client = NULL;
}

#else

bool mqtt_built(void) {
    return false;
}

bool mqtt_refused(void) {
    return false;
}

bool mqtt_open(MQTT_T *mqtt, const MQTT_SETTINGS_T *settings) {
    memset(mqtt, 0, sizeof *mqtt);
    say("%s: this build has no MQTT (it was built without libmosquitto)", settings->program);
    return false;
}

bool mqtt_publish(MQTT_T *, const char *, const char *, size_t, int, bool) {
    return false;
}

bool mqtt_subscribe(MQTT_T *, const char *, int) {
    return false;
}

// Nothing can have been published, so nothing is left to send.
bool mqtt_flush(int) {
    return true;
}

void mqtt_close(MQTT_T *, const char *, const char *) {}

#endif
