#include "tools/senders/form/form.h"

#include <string.h>

#include "text/output.h"

int view_summary(const VIEW_T *view, SUMMARY_T *summaries) {
    return fleet_summary(view->fleet, view->now, view->limits, summaries);
}

bool form_ready(const SENDERS_OPTIONS_T *) {
    return true;
}

void form_unmoved(const VIEW_T *) {}

// Flushed, so that it lands before whatever a command prints next.
void form_put_line(const char *line) {
    output_put(line, strlen(line));
    output_put("\n", 1);
    output_flush();
}
