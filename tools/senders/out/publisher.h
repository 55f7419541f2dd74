// quellbeam-senders -mqtt: every sender's state on an MQTT broker, under the
// topics of topics.h, with Home Assistant's discovery configs
// (discovery.h), all retained and sent with QoS 1.
//
// While standard input streams, a sender appears with its n-th packet
// (-mqtt-after n, 1 by default): its configs, "online" and its state. Its
// state goes again with its packets, at most once a second, with the latest
// values, and at once when its state changes; its availability turns
// "offline" at the tick at which the -silent rule finds it silent, and
// "online" with its next packet. The totals go every 10 s. The bridge is
// "online" on every connection and "offline" at the end, and by the will
// when the program dies. On every connection, and after Home Assistant
// says "online" on <prefix>/status (after a random pause of up to a
// second, so that the bridges of a site do not all answer at once), every
// config, availability and state goes again.
//
// Nothing is held for a broker that is away: a sender keeps only flags of
// what it owes, and the next connection sends what is true then. What is
// due is handed to the link only while it has room (a bounded backlog of
// bytes and of messages not yet acknowledged), so that a thousand senders
// that appear at once, or a connection that sends everything again, never
// pile up in memory and never hold up the reading.
//
// At the end of standard input every sender's state goes once more, as the
// form shows it, and the bridge's "offline". From files, nothing goes out
// while they are read: at their end the senders as they were at the files'
// "now", and the bridge then "offline". An end that comes before the broker
// has ever answered waits up to 10 s for it.
#pragma once

#include <stdint.h>

#include "tools/senders/core/fleet.h"
#include "tools/senders/form/form.h"
#include "tools/senders/options.h"

// publisher_start  - opens the link of -mqtt, when the options have one;
//                    false, said on standard error, when it cannot be
//                    opened
// publisher_heard  - after a packet of sender was kept, from standard input
// publisher_tick   - once a second, from standard input
// publisher_wait   - the wait of the reading loop, timeout_ms, shortened to
//                    0 while what is due can go at once
// publisher_serve  - after every wait: hands what is due to the link
// publisher_finish - the senders of view, the bridge "offline", and the link
//                    closed; false when the broker refused the login, or
//                    the state of files could not be published (said on
//                    standard error)
bool publisher_start(const SENDERS_OPTIONS_T *options, const FLEET_T *fleet);
void publisher_heard(const VIEW_T *view, const SENDER_T *sender);
void publisher_tick(const VIEW_T *view);
int publisher_wait(int timeout_ms);
void publisher_serve(void);
bool publisher_finish(const VIEW_T *view);
