// A record of quellbeam-decode for the Windows programs under Wine, as the
// receiver of another box would publish it.
#pragma once

#include <time.h>

#include <string>

// decode_record_at - the JSON record of the sender 81020307, heard at when,
//                    one line ended by CR LF
std::string decode_record_at(time_t when);
