/*
 * Fills a fixed record in which only TIM varies, in UTC to match the literal +00:00: a when of 0
 * gives 1970-01-01T00:00:00+00:00.
 */
#include "wine_record.h"

std::string decode_record_at(time_t when) {
    struct tm utc;
    char iso[32];
    gmtime_r(&when, &utc);
    strftime(iso, sizeof iso, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
    return std::string("{\"TIM\":\"") + iso +
           "\",\"LID\":\"01\",\"CMD\":\"02\",\"IDE\":\"03\",\"PVE\":\"04\",\"LQI\":120,"
           "\"DBM\":-56,\"RID\":\"81020307\",\"RNM\":\"05\",\"TMS\":\"1234\",\"CNT\":\"06\","
           "\"PWR\":3000,\"DI\":\"01\",\"DIM\":\"0F\",\"AD1\":268,\"AD2\":520,\"AD3\":772,"
           "\"AD4\":1024}\r\n";
}
