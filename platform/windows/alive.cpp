// Whether a process runs, on Windows.
#include "platform/alive.h"

#include "platform/windows/win32.h"

// A process that has ended but whose handle another holds still opens: its
// handle tells whether it has ended.
int process_alive(long pid) {
    if (pid <= 0) return 0;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, (DWORD)pid);
    if (!process) {
        DWORD error = GetLastError();
        if (error == ERROR_INVALID_PARAMETER) return 0;
        if (error == ERROR_ACCESS_DENIED) return 1; // another user's
        return win32_failure(error);
    }
    DWORD state = WaitForSingleObject(process, 0);
    (void)CloseHandle(process); // only looked at
    return state == WAIT_TIMEOUT ? 1 : 0;
}
