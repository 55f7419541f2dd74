#include "tools/senders/form/form.h"

#include <string.h>

#include "text/output.h"

bool form_ready(const SENDERS_OPTIONS_T *, FLEET_T *) {
    return true;
}

// Flushed, so that it lands before whatever a command prints next.
void form_put_line(const char *line) {
    output_put(line, strlen(line));
    output_put("\n", 1);
    output_flush();
}
