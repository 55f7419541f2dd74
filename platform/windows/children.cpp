// The senders' commands on Windows: cmd.exe /c, as system() runs it, in a
// job of its own, so that its end takes all that it started with it, and
// watched from the loop by a wait of no time.
#include "platform/children.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>

#include "platform/platform.h"
#include "platform/windows/win32.h"

enum { STREAM_COUNT = 3, ENDED_STATUS = 1 };

static HANDLE process; // NULL while none runs
static HANDLE job;     // NULL where the system gave none

// Inheritable copies of the child's three streams, NULL where the program
// has none, for the list of what the child inherits: only these.
static bool copy_streams(HANDLE copies[STREAM_COUNT], const char *output) {
    HANDLE self = GetCurrentProcess();
    HANDLE file = NULL;
    if (output) {
        file = CreateFileA(output, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE) {
            (void)win32_failure(GetLastError());
            return false;
        }
    }
    const HANDLE streams[STREAM_COUNT] = {
        GetStdHandle(STD_INPUT_HANDLE),
        file ? file : GetStdHandle(STD_OUTPUT_HANDLE),
        file ? file : GetStdHandle(STD_ERROR_HANDLE),
    };
    for (int i = 0; i < STREAM_COUNT; i++) {
        copies[i] = NULL;
        if (streams[i] == NULL || streams[i] == INVALID_HANDLE_VALUE ||
            !DuplicateHandle(self, streams[i], self, &copies[i], 0, TRUE, DUPLICATE_SAME_ACCESS))
            copies[i] = NULL;
    }
    if (file) (void)CloseHandle(file);
    return true;
}

static void close_copies(HANDLE copies[STREAM_COUNT]) {
    for (int i = 0; i < STREAM_COUNT; i++)
        if (copies[i]) (void)CloseHandle(copies[i]);
}

// The process, suspended until it is in its job, with the list of the
// handles that it inherits; false with errno set when it cannot start.
static bool create(char *line, HANDLE copies[STREAM_COUNT], PROCESS_INFORMATION *created) {
    HANDLE inherited[STREAM_COUNT];
    DWORD count = 0;
    for (int i = 0; i < STREAM_COUNT; i++)
        if (copies[i]) inherited[count++] = copies[i];
    static ULONG_PTR room[32]; // the list of one attribute takes far less
    LPPROC_THREAD_ATTRIBUTE_LIST attributes = (LPPROC_THREAD_ATTRIBUTE_LIST)room;
    SIZE_T size = sizeof room;
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        (void)win32_failure(GetLastError());
        return false;
    }
    // A system that takes no list gives the child every inheritable handle,
    // as system() does.
    if (count > 0)
        (void)UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                        inherited, count * sizeof(HANDLE), NULL, NULL);
    STARTUPINFOEXA startup;
    memset(&startup, 0, sizeof startup);
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = copies[0];
    startup.StartupInfo.hStdOutput = copies[1];
    startup.StartupInfo.hStdError = copies[2];
    startup.lpAttributeList = attributes;
    BOOL started = CreateProcessA(NULL, line, NULL, NULL, count > 0 ? TRUE : FALSE,
                                  EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED, NULL, NULL,
                                  &startup.StartupInfo, created);
    DWORD error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!started) (void)win32_failure(error);
    return started;
}

int child_start(const char *command, const char *output) {
    static char line[8192];
    if (process) {
        errno = EBUSY;
        return -1;
    }
    if (stop_signal()) {
        errno = EINTR;
        return -1;
    }
    if (!command_line(line, sizeof line, command)) {
        errno = E2BIG;
        return -1;
    }
    HANDLE copies[STREAM_COUNT];
    if (!copy_streams(copies, output)) return -1;
    PROCESS_INFORMATION created;
    bool started = create(line, copies, &created);
    close_copies(copies); // the child has its own
    if (!started) return -1;
    job = CreateJobObjectA(NULL, NULL);
    if (job && !AssignProcessToJobObject(job, created.hProcess)) {
        (void)CloseHandle(job);
        job = NULL;
    }
    (void)ResumeThread(created.hThread);
    (void)CloseHandle(created.hThread);
    process = created.hProcess;
    return 0;
}

static int ended(DWORD wait_ms, int *status) {
    if (process == NULL) return -1;
    if (WaitForSingleObject(process, wait_ms) == WAIT_TIMEOUT) return 0;
    DWORD code;
    *status = GetExitCodeProcess(process, &code) ? (int)code : -1;
    (void)CloseHandle(process);
    process = NULL;
    if (job) (void)CloseHandle(job);
    job = NULL;
    return 1;
}

int child_ended(int *status) {
    return ended(0, status);
}

// Without a job, only the interpreter can be ended.
void child_end(void) {
    if (process == NULL) return;
    if (job == NULL || !TerminateJobObject(job, ENDED_STATUS))
        (void)TerminateProcess(process, ENDED_STATUS);
}

int child_wait(void) {
    int status = -1;
    (void)ended(INFINITE, &status);
    return status;
}
