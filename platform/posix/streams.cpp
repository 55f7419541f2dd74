// Standard input and output of the capture readers, on Linux and other POSIX
// systems.
#include "platform/streams.h"

#include <signal.h>

// Input needs nothing: POSIX has no text mode.
void prepare_streams(void) {
    (void)signal(SIGPIPE, SIG_IGN);
}
