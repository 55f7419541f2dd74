// Standard output as a terminal for a full-screen view (quellbeam-senders
// -live), which redraws itself with the escape sequences that terminals of
// the VT100 line take. Defined by posix/terminal.cpp and
// windows/terminal.cpp.
#pragma once

// Whether standard output can take the view.
enum TERMINAL_KIND {
    NO_TERMINAL,    // a pipe, a file, the null device
    PLAIN_TERMINAL, // a console without escape sequences (Windows before 10)
    VIEW_TERMINAL,  // ready for the view
};

// terminal_open    - readies standard output for the view when it can take
//                    it: typed keys are not echoed over it, escape sequences
//                    are interpreted, and a change of its size is watched for
// terminal_colour  - whether it shows colours, as far as can be told
// terminal_size    - its columns and rows; false when it cannot tell
// terminal_resized - true once after each change of its size that came
//                    since the last call; a wait for input (input_wait) ends
//                    early for one where the system can tell at once
// terminal_close   - leaves the terminal as terminal_open found it
TERMINAL_KIND terminal_open(void);
bool terminal_colour(void);
bool terminal_size(int *columns, int *rows);
bool terminal_resized(void);
void terminal_close(void);
