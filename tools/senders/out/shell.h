// The command of -shell, run when a sender turns silent, is heard again
// (back), turns low or weak, or is well again (ok: neither low nor weak any
// more, after it was one of them), on standard input only.
//
// Low and weak follow the sender's judgements (fleet.h), which hold until
// the battery or the link is their margin above the limit: a value at the
// limit, with the noise of any reading, says its event once.
//
// The command is a template of the monitor's: its placeholders take the
// values of that sender's last packet, ${TIM} its time, and two more:
// ${EVENT}, which is silent, back, low, weak or ok, and ${AGE}, the seconds
// that the sender has not been heard for (for back: that it had not been
// heard for; for low, weak and ok: 0). It runs through the system's command
// interpreter and the program waits for it; "[time] system("...") = status"
// then goes to the form, as the monitor prints it. The activity log has each
// command stamped with the time of its event (for silent: when the silence
// was found), and a command too long to run as refused. With the live view
// the command's output and errors go to the activity log too, rather than
// onto a screen that the next redraw wipes.
//
// What the alerts knew of each sender is kept with the state (-state), so
// that a run after a restart neither says an event again nor misses one.
#pragma once

#include <stdint.h>

#include "tools/senders/core/fleet.h"
#include "tools/senders/form/form.h"

// alerts_start - the fleet, whose marks (FLEET_T.marks) hold what they knew
//                of each sender, the command template and the form for the
//                results; with into_log, the commands' output goes to the
//                activity log
// alerts_heard - after a packet of sender was kept: back, low, weak and ok
// alerts_check - once a second: silent
void alerts_start(FLEET_T *fleet, const char *command, const FORM_T *form, bool into_log);
void alerts_heard(const VIEW_T *view, const SENDER_T *sender);
void alerts_check(const VIEW_T *view);
