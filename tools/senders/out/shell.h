// -shell command: the command run for each event of a sender (core/events.h)
// while a live input streams; the events of files are past.
//
// The command is a template of the monitor's: its placeholders take the
// values of that sender's last packet, ${TIM} its time, ${PKT} the sender's
// packets so far, and two more: ${EVENT}, which is silent, back, low, weak,
// ok or battery, and ${AGE}, the seconds that the sender has not been heard
// for (for back: that it had not been heard for; for the others: 0). It
// runs through the system's command interpreter as a child of the loop
// (platform/children.h), which reads on, serves the page and the links
// while it runs; "[time] system("...") = status" then goes to the form, as
// the monitor prints it. One runs at a time: the commands of later events
// wait, in their order, SHELL_QUEUE_SIZE at most, and those that find no
// room are dropped and counted. A command that runs for longer than
// -shell-timeout is ended with all that it started, which the activity log
// and the form say. The activity log has each command stamped with the
// time of its event (for silent: when the silence was found), and a command
// too long to run as refused. With the live view the command's output and
// errors go to the activity log too, rather than onto a screen that the
// next redraw wipes. At the end of the input the commands that wait still
// run; a stop ends the one that runs.
#pragma once

#include "tools/senders/out/output.h"

// As many as there can be senders: all of them falling silent at once wait.
enum { SHELL_QUEUE_SIZE = MAX_SENDERS };

extern const OUTPUT_T shell_output;
