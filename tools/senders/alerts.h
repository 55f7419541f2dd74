// The command of -shell, run when a sender turns silent, is heard again
// (back) or turns low, on standard input only.
//
// The command is a template of the monitor's: its placeholders take the
// values of that sender's last packet, ${TIM} its time, and two more:
// ${EVENT}, which is silent, back or low, and ${AGE}, the seconds that the
// sender has not been heard for (for back: that it had not been heard for;
// for low: 0). It runs through the system's command interpreter and the
// program waits for it; "[time] system("...") = status" then goes to the
// form, as the monitor prints it.
//
// What the alerts knew of each sender is kept with the state (-state), so
// that a run after a restart neither says an event again nor misses one.
#pragma once

#include <stdint.h>

#include "tools/senders/fleet.h"
#include "tools/senders/form.h"
#include "tools/senders/state_file.h"

// alerts_start - the command template and the form for the results
// alerts_heard - after a packet of sender was kept: back and low
// alerts_check - once a second: silent
// alert_marks  - what they knew of each sender, by its place in the fleet,
//                to be saved and restored
void alerts_start(const char *command, const FORM_T *form);
void alerts_heard(const VIEW_T *view, const SENDER_T *sender);
void alerts_check(const VIEW_T *view);
ALERT_MARK_T *alert_marks(void);
