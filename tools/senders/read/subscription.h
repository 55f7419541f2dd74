// quellbeam-senders -subscribe URL: the records that receivers publish
// (quellbeam-decode -mqtt) read from the broker in place of standard input,
// each message one line of the capture reader, so that the senders of a
// fleet of receivers meet in one table. The topic may hold MQTT's
// wildcards; it is subscribed to again on every connection of the link
// (tools/capture/mqtt.h), and what came while the broker was away is gone.
#pragma once

#include "tools/capture/input.h"
#include "tools/senders/options.h"

// DEFAULT_SUBSCRIPTION - the records of every receiver
// subscription_open    - opens the link of the options' -subscribe, whose
//                        messages go to input (a pushed one); false, said
//                        (say.h), when it cannot be used
// subscription_close   - closes it, and says how many messages found no
//                        room in the input, if any did
static const char DEFAULT_SUBSCRIPTION[] = "quellbeam/+/packet";
bool subscription_open(const SENDERS_OPTIONS_T *options, INPUT_T *input);
void subscription_close(void);
