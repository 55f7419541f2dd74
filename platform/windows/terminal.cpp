// Standard output as a console for a full-screen view, on Windows 10 and
// later, whose console interprets escape sequences in its virtual terminal
// mode. Windows tells no program of a change of the console's size, so
// terminal_resized compares the size with the one seen last.
#include "platform/terminal.h"

#include <windows.h>

// Not in the headers of every MinGW-w64.
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

static HANDLE console;
static DWORD found_mode;
static bool changed;
static int last_columns, last_rows;

TERMINAL_KIND terminal_open(void) {
    console = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!GetConsoleMode(console, &found_mode)) return NO_TERMINAL;
    if (!SetConsoleMode(console, found_mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        return PLAIN_TERMINAL;
    changed = true;
    (void)terminal_size(&last_columns, &last_rows);
    return VIEW_TERMINAL;
}

// The virtual terminal mode shows colours.
bool terminal_colour(void) {
    return true;
}

// The size of the window, not of its buffer, which can be far longer.
bool terminal_size(int *columns, int *rows) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info)) return false;
    *columns = info.srWindow.Right - info.srWindow.Left + 1;
    *rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return *columns > 0 && *rows > 0;
}

bool terminal_resized(void) {
    int columns, rows;
    if (!terminal_size(&columns, &rows) || (columns == last_columns && rows == last_rows))
        return false;
    last_columns = columns;
    last_rows = rows;
    return true;
}

void terminal_close(void) {
    if (changed) (void)SetConsoleMode(console, found_mode);
    changed = false;
}
