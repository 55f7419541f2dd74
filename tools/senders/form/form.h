// The forms that quellbeam-senders shows its senders in: the text table, CSV,
// JSON, the live view and the HTML report, each in a file of its own behind
// these few functions, which the reading loop calls without knowing which
// form it feeds.
#pragma once

#include <stdint.h>

#include "tools/senders/core/fleet.h"
#include "tools/senders/options.h"

// The senders at a moment.
struct VIEW_T {
    const FLEET_T *fleet;
    int64_t now;
    const LIMITS_T *limits;
};

// view_summary - fleet_summary of the view

// start  - readies the output for the options; false when the form cannot
//          be shown there, which it has said on standard error
// show   - the senders once a second while standard input streams, and at
//          once after a change of the terminal's size
// note   - a line of the program's own, such as a command's result
// finish - the senders at the end of the input, and the output as the form
//          leaves it for good; false when a file of the form's own could not
//          be written, which it has said on standard error (standard output
//          is its reader's business)
// failed - a line of the monitor's own from standard input that tells of a
//          call that failed, "[time] [ERROR] open(...): ...", as it came;
//          NULL for a form that shows none
struct FORM_T {
    bool (*start)(const SENDERS_OPTIONS_T *options);
    void (*show)(const VIEW_T *view);
    void (*note)(const char *line);
    bool (*finish)(const VIEW_T *view);
    void (*failed)(const char *line) = NULL;
};

int view_summary(const VIEW_T *view, SUMMARY_T *summaries);

extern const FORM_T table_form;
extern const FORM_T csv_form;
extern const FORM_T json_form;
extern const FORM_T live_form;
extern const FORM_T html_form;

// The forms that write their lines as they come share these:
// form_ready    - start: nothing to ready
// form_unmoved  - show: nothing to show before the end
// form_put_line - note: the line goes out at once
bool form_ready(const SENDERS_OPTIONS_T *options);
void form_unmoved(const VIEW_T *view);
void form_put_line(const char *line);
