// zone_iso_time, which learns the zone's offsets a day at a time, against the
// C library's own answer for every stamp (mktime, as quellbeam-decode asked
// it for each stamp before): every minute of both days that change summer
// time in four zones, two of them with half-hour offsets and one whose summer
// time is half an hour, and the monitor's stamps of a whole year.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <set>
#include <string>
#include <vector>

#include "tools/capture/stamp.h"

static void set_zone(const char *zone) {
    setenv("TZ", zone, 1);
    tzset();
}

// The C library's answer: the time that mktime settles on, with its offset
// as local time less UTC at that moment; "" for a stamp it cannot convert
// and for a date or time that does not exist as written, which timegm would
// move to another (second 60, 31 February, month 00).
static std::string library_answer(const std::string &stamp) {
    struct tm local = {};
    if (sscanf(stamp.c_str(), "%d-%d-%d %d:%d:%d", &local.tm_year, &local.tm_mon, &local.tm_mday,
               &local.tm_hour, &local.tm_min, &local.tm_sec) != 6)
        return "";
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    struct tm moved = local;
    if (timegm(&moved) == (time_t)-1 || moved.tm_year != local.tm_year ||
        moved.tm_mon != local.tm_mon || moved.tm_mday != local.tm_mday ||
        moved.tm_hour != local.tm_hour || moved.tm_min != local.tm_min ||
        moved.tm_sec != local.tm_sec)
        return "";
    local.tm_isdst = -1;
    time_t when = mktime(&local);
    struct tm utc;
    if (when == (time_t)-1 || !gmtime_r(&when, &utc)) return "";
    long offset = (long)(timegm(&local) - timegm(&utc));
    char text[64];
    snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
             local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
             offset < 0 ? '-' : '+', labs(offset) / 3600, labs(offset) / 60 % 60);
    return text;
}

// Each stamp in turn, first all by the C library, then all by a new ZONE_T;
// the number of stamps compared. mktime's answer for a time that the zone
// has twice may depend on the time it was asked for before, so each reading
// goes through the whole list in order, as the decoder goes through a capture.
static size_t expect_library_answers(const std::vector<std::string> &stamps, const char *what) {
    std::vector<std::string> expected;
    for (const std::string &stamp : stamps)
        expected.push_back(library_answer(stamp));
    ZONE_T zone = {};
    for (size_t i = 0; i < stamps.size(); i++) {
        char iso[ISO_TIME_SIZE];
        bool converted = zone_iso_time(&zone, iso, sizeof iso, stamps[i].c_str());
        EXPECT_EQ(converted, expected[i] != "") << what << ": " << stamps[i];
        EXPECT_EQ(std::string(iso), expected[i]) << what << ": " << stamps[i];
        if (iso != expected[i]) return i; // one report, not thousands
    }
    return stamps.size();
}

static std::string stamp_of(time_t when) {
    struct tm local;
    char text[32];
    localtime_r(&when, &local);
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The stamps that the monitor writes on the local day, one a minute: the
// hour that the zone repeats comes twice, the hour it leaves out not at all.
static std::vector<std::string> monitor_stamps(const std::string &day) {
    struct tm noon = {};
    sscanf(day.c_str(), "%d-%d-%d", &noon.tm_year, &noon.tm_mon, &noon.tm_mday);
    noon.tm_year -= 1900;
    noon.tm_mon -= 1;
    noon.tm_hour = 12;
    time_t start = timegm(&noon) - 2 * 86400;
    std::vector<std::string> stamps;
    for (time_t when = start; when < start + 4 * 86400; when += 60)
        if (stamp_of(when).compare(0, 10, day) == 0) stamps.push_back(stamp_of(when));
    return stamps;
}

// Every minute of the local day as written, times that the zone repeats or
// leaves out included, each at a second of its own.
static std::vector<std::string> every_minute(const std::string &day) {
    std::vector<std::string> stamps;
    for (int minute = 0; minute < 24 * 60; minute++) {
        char text[32];
        snprintf(text, sizeof text, "%s %02d:%02d:%02d", day.c_str(), minute / 60, minute % 60,
                 minute % 60);
        stamps.push_back(text);
    }
    return stamps;
}

static std::set<std::string> offsets_of(const std::vector<std::string> &stamps) {
    std::set<std::string> offsets;
    for (const std::string &stamp : stamps)
        offsets.insert(library_answer(stamp).substr(19));
    return offsets;
}

static const struct {
    const char *zone, *day;
} CHANGE_DAYS[] = {
    {"Europe/Berlin", "2026-03-29"},       {"Europe/Berlin", "2026-10-25"},
    {"Australia/Adelaide", "2026-04-05"},  {"Australia/Adelaide", "2026-10-04"},
    {"America/St_Johns", "2026-03-08"},    {"America/St_Johns", "2026-11-01"},
    {"Australia/Lord_Howe", "2026-04-05"}, {"Australia/Lord_Howe", "2026-10-04"},
};

TEST(StampTime, EveryMinuteOfTheDaysThatChangeSummerTime) {
    size_t compared = 0;
    for (const auto &c : CHANGE_DAYS) {
        set_zone(c.zone);
        std::string what = std::string(c.zone) + " " + c.day;
        std::vector<std::string> written = monitor_stamps(c.day);
        // Without its time zone file the zone is UTC, and nothing changes.
        ASSERT_EQ(offsets_of(written).size(), 2u) << what << " changes no offset";
        ASSERT_NE(written.size(), 24u * 60) << what << " has as many minutes as any day";
        compared += expect_library_answers(written, (what + ", as the monitor wrote").c_str());
        compared += expect_library_answers(every_minute(c.day), (what + ", every minute").c_str());
    }
    printf("%zu stamps compared\n", compared);
    set_zone("UTC");
}

TEST(StampTime, TheMonitorsStampsOfAYear) {
    for (const char *zone : {"Europe/Berlin", "Australia/Adelaide", "America/St_Johns",
                             "Australia/Lord_Howe", "CET-1CEST,M3.5.0,M10.5.0/3", "UTC"}) {
        set_zone(zone);
        std::vector<std::string> stamps;
        for (time_t when = 1767225600 - 86400; when < 1798761600 + 86400; when += 599)
            stamps.push_back(stamp_of(when));
        EXPECT_EQ(expect_library_answers(stamps, zone), stamps.size());
    }
    set_zone("UTC");
}

// Stamps that name a time, some in an hour that summer time repeats or leaves
// out, and stamps that are no time at all.
TEST(StampTime, StampsThatTheCLibrarySettles) {
    set_zone("Europe/Berlin");
    std::vector<std::string> stamps = {
        "2026-07-01 12:00:00", "2026-02-31 12:00:00", "2026-12-31 23:59:60", "2027-02-29 00:00:00",
        "2028-02-29 00:00:00", "2026-03-29 02:30:00", "2026-10-25 02:30:00", "2026-06-31 24:00:00",
        "2026-13-01 00:00:00", "0000-01-01 00:00:00", "9999-12-31 23:59:59", "1900-01-01 00:00:00",
        "2026-00-22 05:24:06", "2026-12-22 05:24:07",
    };
    EXPECT_EQ(expect_library_answers(stamps, "settled"), stamps.size());
    set_zone("UTC");
}

// One rule of dates for the monitor's stamps and the decoder's ISO times: a
// date or time that does not exist as written is no time, in either form,
// where the C library would have moved it (month 00 to December of the year
// before, 30 February to 2 March, second 60 to the next minute).
TEST(StampTime, DatesThatDoNotExistAreNoTime) {
    set_zone("Europe/Berlin");
    static const char *const NO_TIMES[] = {
        "2026-00-22 05:24:06", "2026-12-00 05:24:06", "2026-02-29 12:00:00", "2026-02-30 12:00:00",
        "2026-02-31 12:00:00", "2024-02-30 12:00:00", "1900-02-29 00:00:00", "2026-04-31 00:00:00",
        "2026-06-31 12:00:00", "2026-09-31 12:00:00", "2026-11-31 12:00:00", "2026-12-31 23:59:60",
        "2026-06-30 12:00:60", "2026-12-22 24:00:00", "2026-12-22 05:60:00", "2026-13-01 00:00:00",
    };
    for (const char *stamp : NO_TIMES) {
        char iso[ISO_TIME_SIZE];
        ZONE_T zone = {};
        EXPECT_FALSE(iso_time(iso, sizeof iso, stamp)) << stamp << ": " << iso;
        EXPECT_FALSE(zone_iso_time(&zone, iso, sizeof iso, stamp)) << stamp << ": " << iso;
        std::string text = std::string(stamp) + "+01:00";
        text[10] = 'T';
        int64_t seconds;
        EXPECT_FALSE(iso_seconds(text.c_str(), &seconds)) << text;
    }
    // Their neighbours that exist, in both forms.
    for (const char *stamp :
         {"2024-02-29 12:00:00", "2000-02-29 00:00:00", "2026-02-28 23:59:59",
          "2026-04-30 00:00:00", "2026-12-31 23:59:59", "2026-01-01 00:00:00"}) {
        char iso[ISO_TIME_SIZE];
        ZONE_T zone = {};
        EXPECT_TRUE(zone_iso_time(&zone, iso, sizeof iso, stamp)) << stamp;
        EXPECT_EQ(std::string(iso).substr(0, 19), std::string(stamp).replace(10, 1, "T"));
        int64_t seconds;
        EXPECT_TRUE(iso_seconds(iso, &seconds)) << iso;
    }
    set_zone("UTC");
}
