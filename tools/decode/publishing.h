// quellbeam-decode -mqtt: every record to an MQTT broker, one message a
// record (the JSON object of -json without its line end), in place of
// standard output.
//
// The link is the one of tools/capture/mqtt.h: the program waits at the
// start until the broker has answered or the first attempt has failed, so
// that a file is not read into a link still connecting. A record that
// finds the link down, or holding as much as it may, is dropped and
// counted, never held: when the link is back, or has room again, one line
// on standard error tells how many went. Standard input is
// never held up by the broker, so that the monitor upstream never waits; a
// file is read no faster than the broker takes it, since nothing waits on
// a file.
#pragma once

#include <stddef.h>

#include "tools/capture/mqtt_options.h"

struct PUBLISHING_T {
    const char *url;   // NULL: no MQTT, records to standard output
    const char *topic; // NULL for quellbeam/<node>/packet
    int qos;           // 0 or 1
    MQTT_OPTIONS_T link;
};

// publishing_valid_topic - true when topic can be published to: not empty,
//                          no wildcard, not too long
// publishing_start       - opens the link and waits for the broker's first
//                          answer; false, said on standard error, when the
//                          settings cannot be used or the login is refused
// publish_record         - publishes one record of length bytes; a busy
//                          broker is waited for when wait_for_room is true
//                          (a file), the record dropped otherwise; false
//                          once the broker has refused the login
// publishing_finish      - lets every record published leave, says what
//                          was dropped since the last word of it, and
//                          closes; false when records did not leave
bool publishing_valid_topic(const char *topic);
bool publishing_start(const PUBLISHING_T *publishing);
bool publish_record(const char *record, size_t length, bool wait_for_room);
bool publishing_finish(void);
