// box_probe TITLE: lists the message boxes captioned TITLE on the desktop, one
// line each with the text that the box shows, so that the Wine tests can read
// what the monitor's box says. The text is drawn inside the box's X window
// and cannot be read from X.
//
// box_probe -press TITLE: presses the OK button of every box captioned TITLE,
// as a click of the user does, and lists the boxes it pressed. A key sent
// through X reaches a box only once Wine has given it the keyboard focus,
// which comes some time after its window appears; a button press needs no
// focus. A Windows program of the tests, run under Wine next to the monitor.
#include <stdio.h>
#include <string.h>
#include <windows.h>

static const char DIALOG[] = "#32770";

// What is done to each box found: its text printed, and its OK button
// pressed when press is set.
struct PROBE_T {
    const char *title;
    bool press;
};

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

// BM_CLICK goes through the button as a mouse click does: down, up, and the
// button's BN_CLICKED to the box, which then ends with IDOK. It returns once
// the box's thread has handled it, so the box is ending when this returns.
static bool press_ok(HWND box) {
    HWND ok = GetDlgItem(box, IDOK);
    DWORD_PTR result = 0;
    return ok && SendMessageTimeoutA(ok, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result) != 0;
}

static BOOL CALLBACK probe_box(HWND window, LPARAM context) {
    const PROBE_T *probe = (const PROBE_T *)context;
    char caption[1024];
    if (!has_class(window, DIALOG) || !IsWindowVisible(window)) return TRUE;
    if (GetWindowTextA(window, caption, sizeof caption) <= 0) return TRUE;
    if (strcmp(caption, probe->title) != 0) return TRUE;
    (void)EnumChildWindows(window, print_text, 0);
    if (probe->press && !press_ok(window)) printf(" (not pressed)");
    printf("\n");
    return TRUE;
}

int main(int argc, char **argv) {
    PROBE_T probe = {NULL, false};
    if (argc == 2)
        probe.title = argv[1];
    else if (argc == 3 && strcmp(argv[1], "-press") == 0)
        probe = {argv[2], true};
    if (!probe.title) {
        printf("usage: box_probe [-press] title\n");
        return 2;
    }
    (void)EnumWindows(probe_box, (LPARAM)&probe);
    return 0;
}
