// The programs' one channel for their messages: each is one line, which
// goes to standard error, or, while a full-screen view holds the terminal,
// to that view, which shows it where it would not be drawn over. The view
// switches the channel when it takes the terminal and when it gives it
// back; nothing else does. The texts begin with the program's name, as
// "quellbeam-senders: ...", and carry no line end of their own.
//
// A line longer than SAY_SIZE - 2 bytes is cut there.
#pragma once

#include <stddef.h>

enum { SAY_SIZE = 4096 + 512 };

// say      - the text of format, as printf makes it, and a line end
// say_to   - every line from now on handed to take, without its line end;
//            NULL: to standard error again
// say_once - as say, but only while *said is false, which it then sets;
//            true when it said
void say(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void say_to(void (*take)(const char *line));
bool say_once(bool *said, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
