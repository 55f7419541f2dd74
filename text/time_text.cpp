/*
 * Formats local time as text, with a cache of one entry in the caller's stamp for repeated calls
 * within a second.
 */
#include "text/time_text.h"

#include <string.h>
#include <time.h>

#include "platform/platform.h"

char *time2str(char *buffer, size_t size, int64_t time) {
    if (size == 0) return buffer;
    char text[TIME_TEXT_SIZE] = "";
    struct tm local;
    if (clock_local(time, &local)) (void)strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    size_t length = strlen(text);
    if (length > size - 1) length = size - 1;
    memcpy(buffer, text, length);
    buffer[length] = '\0';
    return buffer;
}

const char *time_stamp(TIME_STAMP_T *stamp, int64_t time) {
    // Without valid, a zeroed stamp would match time 0 and give its empty text.
    if (!stamp->valid || stamp->time != time) {
        time2str(stamp->text, sizeof stamp->text, time);
        stamp->time = time;
        stamp->valid = true;
    }
    return stamp->text;
}
