// JSON: one object a line for each sender sorted by RID, then one for the
// totals, which has no RID; the lines are json_lines'.
#include <stdio.h>

#include "text/output.h"
#include "tools/capture/say.h"
#include "tools/senders/core/sender_json.h"
#include "tools/senders/form/form.h"

static bool wanted(const SENDERS_OPTIONS_T *options) {
    return options->form == JSON_FORM;
}

static bool start(const SENDERS_OPTIONS_T *, FLEET_T *) {
    if (json_built()) return true;
    say("quellbeam-senders: this build writes no JSON (it was built without "
        "RapidJSON)");
    return false;
}

static void put_line(void *, const char *text, size_t length) {
    output_put(text, length);
}

static bool finish(const SNAPSHOT_T *snapshot) {
    json_lines(snapshot, put_line, NULL);
    output_flush();
    return true;
}

const OUTPUT_T json_form = {
    wanted, start, FORM_REFUSED, NULL, NULL, NULL, finish, NULL, form_put_line, NULL,
};
