/*
 * Prints a packet record by expanding templates into the caller's buffer and passing each result
 * to the buffered standard output, one template at a time, so each expansion overwrites the one
 * before.
 */
#include "text/dump.h"

#include "text/expand.h"
#include "text/output.h"

static const char *const DUMP_LINES[] = {
    "LID = ${LID}\n",
    "CMD = ${CMD}\n",
    "IDE = ${IDE}\n",
    "PVE = ${PVE}\n",
    "LQI = ${LQI} (${DBM} dBm)\n",
    "RID = ${RID}\n",
    "RNM = ${RNM}\n",
    "TMS = ${TMS}\n",
    "CNT = ${CNT}\n",
    "PWR = ${PWR} mV\n",
    "DI  = ${DI}\n",
    "DIM = ${DIM}\n",
    "AD1 = ${AD1} mV\n",
    "AD2 = ${AD2} mV\n",
    "AD3 = ${AD3} mV\n",
    "AD4 = ${AD4} mV\n",
};

void print(char *buffer, size_t size, const char *pattern, int64_t time,
           const QUELLBEAM_T *record) {
    // With size 0 the length is 0, so nothing is read from the buffer.
    int length = expand(buffer, size, pattern, time, record);
    output_put(buffer, (size_t)length);
}

void dump(char *buffer, size_t size, int64_t time, const QUELLBEAM_T *record) {
    for (const char *line : DUMP_LINES)
        print(buffer, size, line, time, record);
}
