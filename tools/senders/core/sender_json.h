// The JSON objects of quellbeam-senders, written by RapidJSON: a sender's
// values by the names of values.h, and the totals. The -json form writes
// them a line each; the MQTT publisher sends them as the payloads of a
// sender's state and of the bridge's totals. A number goes out as values.h
// renders it, so that every form shows the same digits; a value not known
// yet is null.
//
// A build without RapidJSON writes no JSON: json_built is then false.
#pragma once

#include <stddef.h>

#include "tools/senders/core/fleet.h"
#include "tools/senders/core/snapshot.h"

enum {
    SENDER_JSON_SIZE = 2048, // a sender's object, with room to spare
    TOTALS_JSON_SIZE = 512,
};

// json_built   - false in a build without RapidJSON
// sender_json  - the object of summary's sender into json; its length, 0
//                when it did not fit in size
// totals_json  - the object of fleet's totals into json; its length, 0 when
//                it did not fit
// json_lines   - the bytes of the -json form of snapshot: each sender's
//                object a line in the order of the RIDs, then the totals',
//                each line handed to put with its line end
bool json_built(void);
size_t sender_json(const SUMMARY_T *summary, char *json, size_t size);
size_t totals_json(const FLEET_T *fleet, char *json, size_t size);
void json_lines(const SNAPSHOT_T *snapshot,
                void (*put)(void *context, const char *text, size_t length), void *context);
