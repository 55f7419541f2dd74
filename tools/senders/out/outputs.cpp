/*
 * Drives the outputs through tables of function pointers: a start keeps those that the options ask
 * for in a static list, in table order, and the later calls walk that list, skipping functions
 * that are NULL. One set of outputs runs at a time, since a new start resets the list and the
 * form.
 */
#include "tools/senders/out/outputs.h"

#include <iterator>

#include "tools/senders/form/form.h"
#include "tools/senders/out/http.h"
#include "tools/senders/out/keeping.h"
#include "tools/senders/out/prom_file.h"
#include "tools/senders/out/publisher.h"
#include "tools/senders/out/shell.h"

static const OUTPUT_T *const OUTPUTS[] = {
    &state_output, &prom_output, &mqtt_output, &http_output, &shell_output,
    &table_form,   &csv_form,    &json_form,   &live_form,   &html_form,
};
enum { OUTPUT_COUNT = std::size(OUTPUTS) };

// Ten outputs make this 14, so another table may start up to four more than OUTPUTS has; the loop
// in outputs_start_from stops there.
enum { MOST_STARTED = OUTPUT_COUNT + 4 };

static const OUTPUT_T *started[MOST_STARTED];
static int started_count;
static const OUTPUT_T *form; // the one started that takes notes

int outputs_start(const SENDERS_OPTIONS_T *options, FLEET_T *fleet) {
    return outputs_start_from(OUTPUTS, OUTPUT_COUNT, options, fleet);
}

int outputs_start_from(const OUTPUT_T *const *table, int count, const SENDERS_OPTIONS_T *options,
                       FLEET_T *fleet) {
    started_count = 0;
    form = NULL;
    for (int i = 0; i < count && started_count < MOST_STARTED; i++) {
        const OUTPUT_T *output = table[i];
        if (!output->wanted(options)) continue;
        // On a refusal those started before it stay in the list, so outputs_finish still reaches
        // them; the one that refused is not in it.
        if (!output->start(options, fleet)) return output->refusal;
        started[started_count++] = output;
        if (output->source) (void)wait_add(output->source); // the table's few fit
        if (output->note) form = output;
    }
    return 0;
}

void outputs_heard(const SNAPSHOT_T *snapshot, int place) {
    for (int i = 0; i < started_count; i++)
        if (started[i]->heard) started[i]->heard(snapshot, place);
}

void outputs_event(const SNAPSHOT_T *snapshot, const EVENT_T *event) {
    for (int i = 0; i < started_count; i++)
        if (started[i]->event) started[i]->event(snapshot, event);
}

void outputs_tick(const SNAPSHOT_T *snapshot) {
    for (int i = 0; i < started_count; i++)
        if (started[i]->tick) started[i]->tick(snapshot);
}

// Each leaves the wait once it is done: what a later one finishes may
// still wait for an earlier one's sockets no more.
bool outputs_finish(const SNAPSHOT_T *snapshot) {
    bool all = true;
    for (int i = 0; i < started_count; i++) {
        // finish stands first in the &&, so an output is finished even after an earlier one
        // failed.
        if (started[i]->finish) all = started[i]->finish(snapshot) && all;
        if (started[i]->source) wait_remove(started[i]->source);
    }
    started_count = 0;
    return all;
}

void outputs_note(const char *line) {
    if (form) form->note(line);
}

void outputs_failed(const char *line) {
    if (form && form->failed) form->failed(line);
}
