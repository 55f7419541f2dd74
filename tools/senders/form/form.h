// The forms that quellbeam-senders shows its senders in on standard
// output: the text table, CSV, JSON, the live view and the HTML report,
// each in a file of its own, each an output (out/output.h) with a note of
// its own; the options choose exactly one, and the table of outputs starts
// it last and finishes it last.
#pragma once

#include "tools/senders/out/output.h"

extern const OUTPUT_T table_form;
extern const OUTPUT_T csv_form;
extern const OUTPUT_T json_form;
extern const OUTPUT_T live_form;
extern const OUTPUT_T html_form;

// The forms that write their lines as they come share these:
// form_ready    - start: nothing to ready
// form_put_line - note: the line goes out at once
bool form_ready(const SENDERS_OPTIONS_T *options, FLEET_T *fleet);
void form_put_line(const char *line);
