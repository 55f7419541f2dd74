// box_probe TITLE: lists the message boxes captioned TITLE on the desktop, one
// line each with the text that the box shows, so that the Wine tests can read
// what the monitor's box says. The text is drawn inside the box's X window
// and cannot be read from X. A Windows program of the tests, run under Wine
// next to the monitor.
#include <stdio.h>
#include <string.h>
#include <windows.h>

static const char DIALOG[] = "#32770";

static bool has_class(HWND window, const char *wanted) {
    char name[64];
    return GetClassNameA(window, name, sizeof name) > 0 && strcmp(name, wanted) == 0;
}

// The box's text is the one static control with text in it.
static BOOL CALLBACK print_text(HWND child, LPARAM) {
    char text[2048];
    if (has_class(child, "Static") && GetWindowTextA(child, text, sizeof text) > 0)
        printf("%s", text);
    return TRUE;
}

static BOOL CALLBACK print_box(HWND window, LPARAM title) {
    char caption[1024];
    if (!has_class(window, DIALOG) || !IsWindowVisible(window)) return TRUE;
    if (GetWindowTextA(window, caption, sizeof caption) <= 0) return TRUE;
    if (strcmp(caption, (const char *)title) != 0) return TRUE;
    (void)EnumChildWindows(window, print_text, 0);
    printf("\n");
    return TRUE;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        printf("usage: box_probe title\n");
        return 2;
    }
    (void)EnumWindows(print_box, (LPARAM)argv[1]);
    return 0;
}
