// quellbeam-senders -mqtt: every sender's state on an MQTT broker, under the
// topics of topics.h, with Home Assistant's discovery configs
// (discovery.h), all retained and sent with QoS 1.
//
// While standard input streams, a sender appears with its n-th packet
// (-mqtt-after n, 1 by default): its configs, its state and "online". Its
// state goes again with its packets, at most once a second, with the latest
// values, and at once when its state changes; its availability turns
// "offline" at the tick at which the -silent rule finds it silent, and
// "online" with its next packet, each change after the state of that
// moment. While the input replays a backlog (read/reading.h) nothing of the
// senders is looked at: the tick that ends it looks at every one once.
// With -http, every device links to the live page. A sender's device is
// named and placed as the owner's senders file says (rules.h), its configs
// sent again when a reload changes them. A retired sender is removed: its
// configs and its state and availability emptied, and nothing more of it
// goes until a reload finds it no longer retired, when everything of it
// goes again. The totals go every 10 s.
// The bridge is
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

#include "tools/senders/out/output.h"

// mqtt_output - opens the link of -mqtt at its start (false, said, when it
//               cannot be opened); in the wait, shortens it to 0 while what
//               is due can go at once, and after every wait hands what is
//               due to the link; at its finish the senders as they were
//               then, the bridge "offline", and the link closed (false when
//               the broker refused the login, or the state of files could
//               not be published, said)
extern const OUTPUT_T mqtt_output;
