// JSON: one object a line for each sender sorted by RID, then one for the
// totals, which has no RID; the objects are sender_json's.
#include <stdio.h>

#include "text/output.h"
#include "tools/senders/form/form.h"
#include "tools/senders/core/sender_json.h"

static SUMMARY_T summaries[MAX_SENDERS];

static bool start(const SENDERS_OPTIONS_T *) {
    if (json_built()) return true;
    (void)fprintf(stderr, "quellbeam-senders: this build writes no JSON (it was built without "
                          "RapidJSON)\n");
    return false;
}

static void put_object(const char *json, size_t length) {
    output_put(json, length);
    output_put("\n", 1);
}

static bool finish(const VIEW_T *view) {
    char json[SENDER_JSON_SIZE];
    int count = view_summary(view, summaries);
    for (int i = 0; i < count; i++)
        put_object(json, sender_json(&summaries[i], json, sizeof json));
    put_object(json, totals_json(view->fleet, json, sizeof json));
    output_flush();
    return true;
}

const FORM_T json_form = {start, form_unmoved, form_put_line, finish};
