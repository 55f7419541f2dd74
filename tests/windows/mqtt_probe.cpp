// mqtt_probe URL OUT IN: the programs' MQTT link on Windows, driven as they
// drive it, for the Wine tests. Each line of standard input is published to
// topic OUT (QoS 1), and each message of topic IN is printed as "IN
// payload"; "connected" is printed each time the broker accepts the link.
// At the end of standard input the link is closed once everything has left,
// and the probe ends with 0; with 2 when the broker refused the login, and
// 1 on a usage or reading error. A Windows program of the tests, run under
// Wine against a broker on Linux.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "platform/streams.h"
#include "tools/capture/mqtt.h"
#include "tools/capture/mqtt_options.h"
#include "tools/capture/wait.h"

enum { LINE_SIZE = 4096 };

struct PROBE_T {
    MQTT_T link;
    const char *out_topic;
    const char *in_topic;
    char line[LINE_SIZE];
    size_t length;
};

static void connected(void *context) {
    PROBE_T *probe = (PROBE_T *)context;
    (void)mqtt_subscribe(&probe->link, probe->in_topic, 1);
    (void)printf("connected\n");
    (void)fflush(stdout);
}

static void message(void *context, const char *topic, const char *payload, size_t length) {
    (void)context;
    (void)printf("%s %.*s\n", topic, (int)length, payload);
    (void)fflush(stdout);
}

// Complete lines leave at once; a line longer than the buffer goes in parts.
static void take(PROBE_T *probe, const char *bytes, size_t count) {
    for (size_t i = 0; i < count; i++) {
        bool end = bytes[i] == '\n';
        if (!end && bytes[i] != '\r') probe->line[probe->length++] = bytes[i];
        if (end || probe->length == sizeof probe->line) {
            (void)mqtt_publish(&probe->link, probe->out_topic, probe->line, probe->length, 1,
                               false);
            probe->length = 0;
        }
    }
}

static bool open_link(PROBE_T *probe, const char *url) {
    MQTT_SETTINGS_T settings = {};
    char why[256];
    if (!mqtt_parse_url(url, &settings.url, why, sizeof why)) {
        (void)fprintf(stderr, "mqtt_probe: %s: %s\n", url, why);
        return false;
    }
    settings.program = "mqtt_probe";
    settings.context = probe;
    settings.connected = connected;
    settings.message = message;
    return mqtt_open(&probe->link, &settings);
}

int main(int argc, char **argv) {
    static PROBE_T probe;
    if (argc != 4) {
        (void)fprintf(stderr, "Usage: mqtt_probe mqtt://host:port OUT-TOPIC IN-TOPIC\n");
        return 1;
    }
    prepare_streams();
    probe.out_topic = argv[2];
    probe.in_topic = argv[3];
    if (!open_link(&probe, argv[1])) return 1;
    char chunk[4096];
    for (;;) {
        if (mqtt_refused()) return 2;
        int ready = wait_for(-1, true);
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        int got = ready < 0 ? -1 : input_read(chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            (void)fprintf(stderr, "mqtt_probe: read(): %s\n", strerror(errno));
            return 1;
        }
        take(&probe, chunk, (size_t)got);
    }
    mqtt_close(&probe.link, NULL, NULL);
    return 0;
}
