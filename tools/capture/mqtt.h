// A link to an MQTT broker, for the programs that publish what they read or
// read records that others publish. The protocol is libmosquitto's: this
// file and mqtt.cpp are the only place that knows the library.
//
// A link is driven from the program's own loop, never by a thread of the
// library's: the open links are one source of the programs' wait (wait.h),
// so that every wait_for waits for them with standard input and then does
// whatever they have to do (read, write, keep alive, connect again), and
// the input is read on while the broker is slow or away. A link that is
// lost, or that never came up, is tried again after a pause that doubles
// from 1 s to 60 s; one line (say.h) says that it went, and one that it is
// back, not one per attempt. What was published while it was down is gone:
// on every connection the link's connected callback publishes what the
// broker should hold, so that nothing piles up without bound.
//
// A broker that refuses the login (a wrong password, a user it does not
// know) is no passing fault: the link says why (say.h), gives up, and
// mqtt_refused tells the program, which ends with status 2.
//
// A build without the library has every call; mqtt_built is then false and
// mqtt_open fails with a message that says so.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    MQTT_HOST_SIZE = 256,
    MQTT_USER_SIZE = 128,
    MQTT_PASSWORD_SIZE = 256,
    MQTT_TOPIC_SIZE = 512,
    MQTT_CLIENT_ID_SIZE = 128, // a role and a node (mqtt_options.h)
    MQTT_LINKS = 2,            // quellbeam-senders may read from one broker and publish to another
};

// mqtt://[user@]host[:port] or mqtts://...; the port is 1883, or 8883 for
// mqtts, when none is given.
struct MQTT_URL_T {
    bool tls;
    char host[MQTT_HOST_SIZE];
    int port;
    char user[MQTT_USER_SIZE]; // empty for none
};

// What a link is opened with. The texts must live as long as the link.
struct MQTT_SETTINGS_T {
    const char *program; // the messages begin with it, as "quellbeam-senders"
    MQTT_URL_T url;
    const char *password; // NULL for none
    const char *ca_file;  // mqtts: the CA to trust; NULL for the system's store
    // The same in every run of a program's role on a node, so that the
    // broker takes a new run's connection for the session of the old one,
    // and sends the old one's will at once, not after its keepalive. Empty
    // for one that the library makes up.
    char client_id[MQTT_CLIENT_ID_SIZE];
    const char *will_topic;   // NULL for no will; the will is retained
    const char *will_payload; //
    int keepalive_s;          // 0 for 30
    void *context;
    // Each time the broker has accepted the link: the place to subscribe and
    // to publish again what the broker should hold. May be NULL.
    void (*connected)(void *context);
    // A message of a subscription. May be NULL.
    void (*message)(void *context, const char *topic, const char *payload, size_t length);
};

enum MQTT_STATUS { MQTT_CLOSED, MQTT_DOWN, MQTT_UP, MQTT_REFUSED };

struct mosquitto;

struct MQTT_T {
    MQTT_SETTINGS_T settings;
    struct mosquitto *client;
    MQTT_STATUS status;
    bool socket_open;            // a connection is being made or is up
    bool ever_up;                // for the messages: lost and back, or never there
    bool told_down;              // the line for the link going has been written
    int64_t retry_at_ms;         // when down: the next attempt
    int64_t pause_ms;            // the pause before the attempt after it
    int64_t connect_deadline_ms; // an attempt not answered by then is given up
    int64_t unacknowledged;      // QoS 1 messages sent and not yet acknowledged
    int64_t backlog;             // bytes handed to the library since it last had none to send
                                 // nor any unacknowledged
};

// mqtt_built         - false in a build without the library
// mqtt_open          - opens a link and starts to connect, without waiting;
//                      false, said (say.h), when the settings cannot be
//                      used (or the build has no MQTT)
// mqtt_publish       - publishes payload to topic; false when the link is
//                      not up, and the message is then dropped
// mqtt_subscribe     - subscribes to topic; false when the link is not up
// mqtt_room          - true while link holds fewer than bytes handed to it
//                      and not yet sent, and fewer than messages not yet
//                      acknowledged
// mqtt_flush         - serves the links until every message published has
//                      left (and every QoS 1 one is acknowledged), or
//                      timeout_ms has passed; false then
// mqtt_close         - publishes topic's retained last payload where topic is
//                      not NULL and the link is up, lets it leave, and closes
//                      the link, whose will then is not sent
// mqtt_refused       - true when a broker refused a link's login
bool mqtt_built(void);
bool mqtt_open(MQTT_T *mqtt, const MQTT_SETTINGS_T *settings);
bool mqtt_publish(MQTT_T *mqtt, const char *topic, const char *payload, size_t length, int qos,
                  bool retain);
bool mqtt_subscribe(MQTT_T *mqtt, const char *topic, int qos);
bool mqtt_room(const MQTT_T *link, int64_t bytes, int64_t messages);
bool mqtt_flush(int timeout_ms);
void mqtt_close(MQTT_T *mqtt, const char *topic, const char *payload);
bool mqtt_refused(void);
