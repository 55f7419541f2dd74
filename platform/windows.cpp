// The operating system on Windows, through the C runtime and the Win32 calls
// of the MinGW-w64 headers; it builds with MSVC as well.
#include "platform/platform.h"
#include "platform/windows/win32.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <iterator>

// The stop signal that has come. The runtime delivers Ctrl-C (SIGINT) and
// Ctrl-Break (SIGBREAK) on a thread of its own while the monitor waits in a
// read of at most one second; Windows sends no SIGTERM. The runtime resets a
// handler once it has run, so a second Ctrl-C ends the monitor at once.
static volatile sig_atomic_t stop_requested = 0;

static void on_stop(int number) {
    stop_requested = number;
}

// A program started without a standard stream has that descriptor free, and
// the port would take its place; the null device fills it first. A stream
// that the runtime holds without a handle (-2, no console) is not free.
void platform_start(void) {
    for (int fd = 0; fd <= 2; fd++)
        if (_get_osfhandle(fd) == -1) (void)_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    (void)signal(SIGINT, on_stop);
    (void)signal(SIGBREAK, on_stop);
}

int stop_signal(void) {
    return stop_requested;
}

// No SIGHUP: a program that reads its configuration again looks at its
// file's time instead.
void reload_watch(void) {}

bool reload_asked(void) {
    return false;
}

void stop_now(int number) {
    (void)signal(number, SIG_DFL);
    (void)raise(number);
}

// The "\\.\" prefix reaches every port by its device name; without it only
// COM1 to COM9 can be opened.
void serial_path(char *buffer, size_t size, const char *name) {
    (void)snprintf(buffer, size, "\\\\.\\%s", name);
}

static HANDLE port_handle(int fd) {
    return (HANDLE)_get_osfhandle(fd);
}

// Puts the line into the receiver's settings: 115200 baud 8N1, no flow
// control, DTR and RTS off, and reads that wait at most one second. Every
// other member of the DCB stays as the driver has it. fAbortOnError is
// cleared because with it one framing or overrun error would fail every later
// read until cleared, and line noise would end the monitor. The results are
// ignored on purpose: a port that refuses a setting is used as it is, as on
// Linux.
static void configure(HANDLE port) {
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    (void)GetCommState(port, &dcb);
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fAbortOnError = FALSE;
    (void)SetCommState(port, &dcb);
    (void)SetupComm(port, 4096, 4096);
    // Drops what the device sent before the monitor started.
    (void)PurgeComm(port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
    COMMTIMEOUTS timeouts = {};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 1000;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 1000;
    (void)SetCommTimeouts(port, &timeouts);
}

// Binary, because text mode would turn CR LF into LF, hold a lone CR back and
// take a 0x1A byte for the end of the file. Not inherited, so that a command
// the monitor starts (and whatever that one leaves running) does not keep
// the port open.
int serial_open(const char *path) {
    int fd = _open(path, _O_RDWR | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return -1;
    configure(port_handle(fd));
    return fd;
}

// Win32 errors as the nearest errno value, so that strerror gives the text.
// All that a vanished device reports (not ready, not connected, aborted,
// general failure) is an input/output error.
static const struct {
    DWORD error;
    int value;
} ERRNO_NAMES[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_ACCESS_DENIED, EACCES},     {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM}, {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_INVALID_PARAMETER, EINVAL}, {ERROR_BUSY, EBUSY},
    {ERROR_DEV_NOT_EXIST, ENODEV},     {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_FILE_EXISTS, EEXIST},       {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_DISK_FULL, ENOSPC},         {ERROR_HANDLE_DISK_FULL, ENOSPC},
};

int win32_failure(DWORD error) {
    errno = EIO;
    for (size_t i = 0; i < std::size(ERRNO_NAMES); i++)
        if (ERRNO_NAMES[i].error == error) errno = ERRNO_NAMES[i].value;
    return -1;
}

// The runtime's _read is no help here: under Wine it takes the first
// time-out for the end of the file and never reads again. ReadFile on the
// handle is used instead, for what the driver holds, because on Windows a
// ReadFile for more bytes than are waiting waits for the rest until the
// second is over; with nothing waiting it asks for one byte and the time-out
// runs. A device that has gone answers no status query: under Wine the read
// itself keeps returning nothing, so only the query tells the end apart from
// a quiet second.
int serial_read(int fd, unsigned char *buffer, int size) {
    HANDLE port = port_handle(fd);
    DWORD errors = 0;
    COMSTAT status = {};
    if (!ClearCommError(port, &errors, &status)) return win32_failure(GetLastError());
    DWORD wanted = status.cbInQue == 0 ? 1 : status.cbInQue;
    if (wanted > (DWORD)size) wanted = (DWORD)size;
    DWORD got = 0;
    if (!ReadFile(port, buffer, wanted, &got, NULL)) return win32_failure(GetLastError());
    if (got > 0) return (int)got;
    if (stop_requested) {
        errno = EINTR;
        return -1;
    }
    if (!ClearCommError(port, &errors, &status)) return win32_failure(GetLastError());
    return 0;
}

void serial_close(int fd) {
    (void)_close(fd);
}

int64_t clock_now(void) {
    return (int64_t)_time64(NULL);
}

// A FILETIME counts 100 ns steps since 1601-01-01, 11644473600 s before 1970.
int64_t clock_now_ms(void) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    int64_t steps = (int64_t)now.dwHighDateTime << 32 | now.dwLowDateTime;
    return steps / 10000 - 11644473600000LL;
}

bool clock_local(int64_t time, struct tm *local) {
    __time64_t t = (__time64_t)time;
    return _localtime64_s(local, &t) == 0;
}

// Standard output stays in the runtime's text mode, so that console lines end
// in CR LF as those of every Windows console program do.
bool host_name(char *name, size_t size) {
    DWORD length = (DWORD)size;
    return size > 0 && GetComputerNameA(name, &length) && length > 0;
}

// The C library's copy, which getenv reads, and the process's own, which
// the commands started inherit.
void forget_variable(const char *name) {
    (void)_putenv_s(name, "");
    (void)SetEnvironmentVariableA(name, NULL);
}

int console_write(const char *data, size_t size) {
    return write_all(1, data, size, EIO);
}

bool console_open(void) {
    return _get_osfhandle(1) != -1;
}

// Text mode, so that the log's lines end in CR LF like every text file here.
int append_file(const char *path, const char *data, size_t size) {
    FILE *file = fopen(path, "a");
    if (file == NULL) return -1;
    size_t written = fwrite(data, 1, size, file);
    int closed = fclose(file);
    return written == size && closed == 0 ? 0 : -1;
}

// The command line that system() makes: the interpreter that COMSPEC names,
// /c and the command, within cmd.exe's limit of 8191 characters.
bool command_line(char *line, size_t size, const char *command) {
    const char *shell = getenv("COMSPEC");
    int length = snprintf(line, size, "\"%s\" /c %s", shell ? shell : "cmd.exe", command);
    return length >= 0 && (size_t)length < size;
}

// As system() runs it, but with its output and errors appended to the file
// at output; standard input stays the program's.
static int run_into(const char *command, const char *output) {
    static char line[8192];
    if (!command_line(line, sizeof line, command)) {
        errno = E2BIG;
        return -1;
    }
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
    HANDLE file = CreateFileA(output, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherited, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return win32_failure(GetLastError());
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = file;
    startup.hStdError = file;
    PROCESS_INFORMATION process;
    BOOL started = CreateProcessA(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process);
    DWORD error = GetLastError();
    (void)CloseHandle(file); // the command has its own copy
    if (!started) return win32_failure(error);
    (void)WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status;
    BOOL ended = GetExitCodeProcess(process.hProcess, &status);
    (void)CloseHandle(process.hThread);
    (void)CloseHandle(process.hProcess);
    return ended ? (int)status : -1;
}

// The console's Ctrl-C reaches the command and the program alike: the
// command ends, and the program stops as after any Ctrl-C.
int run_command(const char *command, COMMAND_INTERRUPT, const char *output) {
    return output ? run_into(command, output) : system(command);
}

// The message box runs on a thread of its own, so that the receive loop
// reads on while it is up; one box is up at a time. Who owns what:
// - the loop's thread alone starts, closes, waits for and forgets the box's
//   thread (thread, thread_id), and writes title and text, but only while no
//   box thread runs;
// - the box's thread only reads title and text, for as long as it runs, and
//   hands MessageBoxA's answer back as its exit code.
// Starting a thread and waiting for its end order the memory between the two:
// no lock. A title or text longer than its buffer is cut.
static const size_t BOX_TEXT_SIZE = 1024;
static const DWORD BOX_POLL_MS = 10;
// How long the loop waits at most for a box to open, and for one to close,
// before it gives up on it and reads on.
static const DWORD BOX_OPEN_MS = 2000;
static const DWORD BOX_CLOSE_MS = 2000;

static struct {
    HANDLE thread; // NULL while no box is up
    DWORD thread_id;
    char title[BOX_TEXT_SIZE];
    char text[BOX_TEXT_SIZE];
} box;

static DWORD WINAPI run_box(LPVOID) {
    return (DWORD)MessageBoxA(NULL, box.text, box.title, MB_OK);
}

// The box is the one dialog among the windows of its thread, which also has
// the input method's window.
static BOOL CALLBACK find_dialog(HWND window, LPARAM found) {
    char name[16];
    if (GetClassNameA(window, name, sizeof name) == 0 || strcmp(name, "#32770") != 0) return TRUE;
    *(HWND *)found = window;
    return FALSE;
}

static HWND box_window(void) {
    HWND found = NULL;
    (void)EnumThreadWindows(box.thread_id, find_dialog, (LPARAM)&found);
    return found;
}

static bool box_ended(DWORD wait_ms) {
    return WaitForSingleObject(box.thread, wait_ms) != WAIT_TIMEOUT;
}

static void forget_box(void) {
    (void)CloseHandle(box.thread);
    box.thread = NULL;
}

// WM_CLOSE dismisses a box with one OK button as Escape does. The box may
// not have its window yet, so the request is made again until the thread
// ends. A box that will not close is left to the end of the process, and its
// buffers stay its own.
static bool close_box(void) {
    if (box.thread == NULL) return true;
    for (DWORD waited = 0; !box_ended(BOX_POLL_MS); waited += BOX_POLL_MS) {
        if (waited >= BOX_CLOSE_MS) return false;
        HWND window = box_window();
        if (window) (void)PostMessageA(window, WM_CLOSE, 0, 0);
    }
    forget_box();
    return true;
}

// A box is shown once its window is there. One whose thread ends first was
// not: MessageBoxA fails at once where there is no desktop to show it on (0
// on Windows, -1 under Wine without a display). A box that takes longer than
// BOX_OPEN_MS to appear is taken to be on its way.
static bool box_opened(void) {
    for (DWORD waited = 0; waited < BOX_OPEN_MS; waited += BOX_POLL_MS) {
        if (box_window()) return true;
        if (box_ended(BOX_POLL_MS)) {
            DWORD answer = 0;
            (void)GetExitCodeThread(box.thread, &answer);
            forget_box();
            return answer != 0 && answer != (DWORD)-1;
        }
    }
    return true;
}

bool show_message(const char *title, const char *text) {
    if (!close_box()) return false;
    (void)snprintf(box.title, sizeof box.title, "%s", title);
    (void)snprintf(box.text, sizeof box.text, "%s", text);
    box.thread = CreateThread(NULL, 0, run_box, NULL, 0, &box.thread_id);
    if (box.thread == NULL) return false;
    return box_opened();
}

// A box that will not close goes with the process.
void close_messages(void) {
    (void)close_box();
}
