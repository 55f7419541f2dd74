// What the Windows files of the platform layer share among themselves.
#pragma once

#include <windows.h>

// win32_failure - -1, with errno set to the nearest value for a Win32 error
//                 (EIO where none fits), so that strerror gives the text
int win32_failure(DWORD error);
