// Packet records, as quellbeam-decode writes them.
//
// format_record writes the time and packet of an echo as one JSON object or
// one CSV row, with the values that the monitor's templates show.
#pragma once

#include <stddef.h>

#include "tools/capture/echo.h"

enum RECORD_FORM { FORM_JSON, FORM_CSV };

enum {
    RECORD_SIZE = 512,
};

// format_header - the CSV header row with its line end into buffer, or an
//                 empty text for JSON; its length
// format_record - one record with its line end into buffer; its length
int format_header(char *buffer, size_t size, RECORD_FORM form);
int format_record(char *buffer, size_t size, RECORD_FORM form, const ECHO_T *echo);
