// Standard output as a terminal for a full-screen view, on Linux and other
// POSIX systems.
#include "platform/terminal.h"

#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

static struct termios found;
static bool changed;
static volatile sig_atomic_t resized = 0;

static void on_resize(int) {
    resized = 1;
}

// No SA_RESTART: a wait for input comes back at once, so that the view is
// drawn to the new size without waiting for its next second. Without echo,
// keys typed while the view is up do not land in the middle of it; the
// terminal stays in its line mode, so that Ctrl-C still stops the program.
TERMINAL_KIND terminal_open(void) {
    if (!isatty(STDOUT_FILENO)) return NO_TERMINAL;
    if (tcgetattr(STDOUT_FILENO, &found) == 0) {
        struct termios quiet = found;
        quiet.c_lflag &= ~(tcflag_t)ECHO;
        changed = tcsetattr(STDOUT_FILENO, TCSANOW, &quiet) == 0;
    }
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_resize;
    sigemptyset(&action.sa_mask);
    (void)sigaction(SIGWINCH, &action, NULL);
    return VIEW_TERMINAL;
}

// TERM tells what the terminal is; NO_COLOR is the user's wish for none.
bool terminal_colour(void) {
    const char *term = getenv("TERM");
    const char *no_colour = getenv("NO_COLOR");
    return term && *term && strcmp(term, "dumb") != 0 && !(no_colour && *no_colour);
}

bool terminal_size(int *columns, int *rows) {
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return false;
    *columns = size.ws_col;
    *rows = size.ws_row;
    return true;
}

bool terminal_resized(void) {
    if (!resized) return false;
    resized = 0;
    return true;
}

void terminal_close(void) {
    (void)signal(SIGWINCH, SIG_DFL);
    if (changed) (void)tcsetattr(STDOUT_FILENO, TCSANOW, &found);
    changed = false;
}
