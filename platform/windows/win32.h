// What the Windows files of the platform layer share among themselves.
#pragma once

#include <stddef.h>
#include <windows.h>

// The largest piece handed to one _write or _read, which count in unsigned int.
static const size_t IO_CHUNK = 65536;

// win32_failure - -1, with errno set to the nearest value for a Win32 error
//                 (EIO where none fits), so that strerror gives the text
// write_all     - writes all size bytes to the runtime's descriptor fd, in
//                 pieces of IO_CHUNK: 0, or -1 with errno set, to stuck where
//                 a write took nothing
// command_line  - the command line that system() makes of command into line:
//                 false when it does not fit (cmd.exe takes 8191 characters)
int win32_failure(DWORD error);
int write_all(int fd, const char *data, size_t size, int stuck);
bool command_line(char *line, size_t size, const char *command);
