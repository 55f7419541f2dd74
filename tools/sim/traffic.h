// What a simulated receiver hears: a few senders, each packet carrying the
// sender's rising time stamp (TMS, one step per packet), a link quality that
// wanders within a plausible band, a battery that drains slowly from about
// 3000 mV, and inputs and readings that change now and then; and, at a chosen
// rate, the faulty lines of a poor radio link.
//
// The senders are FIXED_SENDERS with fixed ids by default; any number up to
// SENDER_LIMIT, with ids that count up from a first one of the user's choice,
// make a fleet of another receiver. Without a first id, the fixed ones come
// first and the rest count up from the last of them.
//
// All of it comes from one random sequence started by the seed, so that a
// seed gives the same lines every time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "link/packet.h"

enum { FIXED_SENDERS = 3, SENDER_LIMIT = 255, SLOT_SIZE = 512 };

enum FAULT_KIND {
    FAULT_CHECKSUM, // a packet line with one digit changed: its sum is not 0
    FAULT_LENGTH,   // a packet line cut short or run on, never 48 digits
    FAULT_NOISE,    // stray characters before the colon of a good packet
    FAULT_OVERLONG, // a line longer than 255 characters
    FAULT_KINDS,
};

struct TRAFFIC_T {
    uint64_t random;                   // state of the random sequence
    int64_t faults;                    // faulty lines per 100 packets
    int sender_count;                  // 1 to SENDER_LIMIT
    QUELLBEAM_T senders[SENDER_LIMIT]; // each sender's last packet
    int64_t packets;                   // valid packets made so far
    int64_t faulty[FAULT_KINDS];       // faulty lines made so far, by kind
};

// traffic_start - the first state of the senders, 1 to SENDER_LIMIT of them
//                 with ids from first_rid (-1: the fixed ids), from seed; and
//                 the faulty lines per 100 packets
// next_slot     - writes the text of the next packet, CR LF ended, into
//                 buffer, with a faulty line before it at the rate; at most
//                 size - 1 characters (SLOT_SIZE always holds them), and
//                 returns their count
void traffic_start(TRAFFIC_T *traffic, uint32_t seed, int64_t faults, int senders,
                   int64_t first_rid);
int next_slot(TRAFFIC_T *traffic, char *buffer, size_t size);
