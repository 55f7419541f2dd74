// The Prometheus text of quellbeam-senders (metrics.h): promtool takes it
// without a word for senders in every state, a node that needs escapes, and
// no senders; each state and judgement shows in its samples; a value not
// known leaves its sample out; a text that does not fit is none.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "test_packets.h"
#include "tools/senders/core/rules.h"
#include "tools/senders/out/metrics.h"

static const int64_t T0 = 1798000000;
static FLEET_T fleet;
static char text[METRICS_SIZE];

static void hear(uint32_t rid, int packets, int64_t last, uint8_t lqi, uint16_t pwr) {
    for (int i = 0; i < packets; i++) {
        QUELLBEAM_T packet = packet_of(rid, (uint16_t)i, lqi, pwr);
        SENDER_T *sender;
        (void)fleet_record(&fleet, &packet, last - (packets - 1 - i) * 30, "", &sender);
    }
}

// now: T0. One sender in each state, and one heard once, whose interval is
// not known.
enum : uint32_t { OK_RID = 0x81000001, SILENT_RID, LOW_RID, WEAK_RID, ONCE_RID };

static void every_state(void) {
    fleet_start(&fleet);
    hear(OK_RID, 5, T0 - 10, 200, 3074);
    hear(SILENT_RID, 5, T0 - 3600, 200, 3000);
    hear(LOW_RID, 5, T0 - 10, 200, 1900);
    hear(WEAK_RID, 5, T0 - 10, 0, 3000);
    hear(ONCE_RID, 1, T0 - 5, 200, 2999);
}

// The owner's rules of every_state's senders: OK_RID named and placed,
// LOW_RID named with every character that a label escapes, WEAK_RID
// retired; the others have none.
static const char ODD_NAME[] = "Tank \"B\" \\ 2\nx";
static const char ODD_NAME_LABEL[] = "name=\"Tank \\\"B\\\" \\\\ 2\\nx\"";

static const LIMITS_T *named_limits(void) {
    static RULES_T rules;
    static LIMITS_T limits;
    rules.count = 0;
    for (uint32_t rid : {OK_RID, LOW_RID, WEAK_RID})
        rule_empty(&rules.rules[rules.count++], rid);
    (void)snprintf(rules.rules[0].name, NAME_SIZE, "Cellar freezer");
    (void)snprintf(rules.rules[0].place, NAME_SIZE, "Cellar");
    (void)snprintf(rules.rules[1].name, NAME_SIZE, "%s", ODD_NAME);
    rules.rules[2].retired = true;
    limits = DEFAULT_LIMITS;
    limits.rules = &rules;
    return &limits;
}

static std::string metrics_of(const char *node, const LIMITS_T *limits = &DEFAULT_LIMITS) {
    static SNAPSHOT_T view;
    snapshot_start(&view, &fleet, limits, T0);
    size_t length = metrics_write(&view, node, text, sizeof text);
    EXPECT_GT(length, 0u);
    return std::string(text, length);
}

// What promtool check metrics says of text, and its status; "" and 0 for
// a text that it finds nothing wrong with.
static std::string promtool_says(const std::string &metrics, int *status) {
    char path[] = "/tmp/quellbeam-metrics-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, metrics.data(), metrics.size()), (ssize_t)metrics.size());
    close(fd);
    std::string command = std::string("promtool check metrics < ") + path + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    std::string said;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        said.append(buffer, got);
    int result = pclose(pipe);
    *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    unlink(path);
    return said;
}

static bool has_promtool(void) {
    return system("command -v promtool >/dev/null 2>&1") == 0;
}

static const char ODD_NODE[] = "rx \"north\" \\ 2\nb";
static const char ODD_LABEL[] = "node=\"rx \\\"north\\\" \\\\ 2\\nb\"";

TEST(Metrics, PromtoolFindsNothingWrong) {
    if (!has_promtool()) GTEST_SKIP() << "promtool is not installed (scripts/deps test)";
    struct {
        const char *what;
        bool senders;
        const char *node;
        const LIMITS_T *limits;
    } const CASES[] = {
        {"every state", true, "vm", &DEFAULT_LIMITS},
        {"a node of quotes, backslashes and a line feed", true, ODD_NODE, &DEFAULT_LIMITS},
        {"no senders", false, "vm", &DEFAULT_LIMITS},
        {"names, places, a name to escape and a retired sender", true, "vm", named_limits()},
    };
    for (const auto &c : CASES) {
        if (c.senders)
            every_state();
        else
            fleet_start(&fleet);
        int status;
        std::string metrics = metrics_of(c.node, c.limits);
        EXPECT_EQ(promtool_says(metrics, &status), "") << c.what << "\n" << metrics;
        EXPECT_EQ(status, 0) << c.what;
    }
}

TEST(Metrics, SamplesShowEachSenderAsItIs) {
    every_state();
    fleet.totals.lines = 30;
    fleet.totals.duplicates = 2;
    fleet.totals.checksum_errors = 3;
    fleet.totals.length_errors = 4;
    fleet.totals.refused_records = 6;
    std::string metrics = metrics_of("vm");
    const char *const PRESENT[] = {
        "quellbeam_sender_packets_total{rid=\"81000001\",node=\"vm\"} 5\n",
        "quellbeam_sender_last_seen_timestamp_seconds{rid=\"81000001\",node=\"vm\"} 1797999990\n",
        "quellbeam_sender_supply_volts{rid=\"81000001\",node=\"vm\"} 3.074\n",
        "quellbeam_sender_supply_volts{rid=\"81000003\",node=\"vm\"} 1.900\n",
        "quellbeam_sender_signal_dbm{rid=\"81000004\",node=\"vm\"} -98\n",
        "quellbeam_sender_up{rid=\"81000001\",node=\"vm\"} 1\n",
        "quellbeam_sender_up{rid=\"81000002\",node=\"vm\"} 0\n",
        "quellbeam_sender_low{rid=\"81000003\",node=\"vm\"} 1\n",
        "quellbeam_sender_low{rid=\"81000001\",node=\"vm\"} 0\n",
        "quellbeam_sender_weak{rid=\"81000004\",node=\"vm\"} 1\n",
        "quellbeam_sender_interval_seconds{rid=\"81000001\",node=\"vm\"} 30.0\n",
        "quellbeam_sender_state{rid=\"81000001\",node=\"vm\",state=\"ok\"} 1\n",
        "quellbeam_sender_state{rid=\"81000001\",node=\"vm\",state=\"silent\"} 0\n",
        "quellbeam_sender_state{rid=\"81000002\",node=\"vm\",state=\"silent\"} 1\n",
        "quellbeam_sender_state{rid=\"81000003\",node=\"vm\",state=\"low\"} 1\n",
        "quellbeam_sender_state{rid=\"81000004\",node=\"vm\",state=\"weak\"} 1\n",
        "quellbeam_lines_total{node=\"vm\"} 30\n",
        "quellbeam_packets_total{node=\"vm\"} 21\n",
        "quellbeam_duplicates_total{node=\"vm\"} 2\n",
        "quellbeam_checksum_errors_total{node=\"vm\"} 3\n",
        "quellbeam_length_errors_total{node=\"vm\"} 4\n",
        "quellbeam_refused_records_total{node=\"vm\"} 6\n",
        "quellbeam_senders{node=\"vm\"} 5\n",
        "# TYPE quellbeam_lines_total counter\n",
    };
    for (const char *sample : PRESENT)
        EXPECT_NE(metrics.find(sample), std::string::npos) << sample << "\n" << metrics;
    // Not known yet: no sample, rather than a made-up 0.
    EXPECT_EQ(metrics.find("quellbeam_sender_interval_seconds{rid=\"81000005\""),
              std::string::npos);
    // A family's HELP and TYPE come once, whatever the senders.
    EXPECT_EQ(metrics.find("# TYPE quellbeam_sender_up gauge"),
              metrics.rfind("# TYPE quellbeam_sender_up gauge"));
    // Prometheus computes the age; a sample with a timestamp would have three
    // fields.
    EXPECT_EQ(metrics.find("_age"), std::string::npos);
}

TEST(Metrics, ANodeIsEscapedInEveryLabel) {
    every_state();
    std::string metrics = metrics_of(ODD_NODE);
    EXPECT_NE(
        metrics.find(std::string("quellbeam_sender_up{rid=\"81000001\",") + ODD_LABEL + "} 1\n"),
        std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find(std::string("quellbeam_senders{") + ODD_LABEL + "} 5\n"),
              std::string::npos);
}

// Every series of a named sender has its name and place, escaped, a sender
// without a rule only its RID and node, and a retired sender none at all.
TEST(Metrics, NamesAndPlacesLabelEverySeriesAndARetiredSenderHasNone) {
    every_state();
    std::string metrics = metrics_of("vm", named_limits());
    const std::string named =
        "{rid=\"81000001\",node=\"vm\",name=\"Cellar freezer\",place=\"Cellar\"";
    const char *const PRESENT[] = {
        "quellbeam_sender_up{rid=\"81000001\",node=\"vm\",name=\"Cellar freezer\","
        "place=\"Cellar\"} 1\n",
        "quellbeam_sender_state{rid=\"81000001\",node=\"vm\",name=\"Cellar freezer\","
        "place=\"Cellar\",state=\"ok\"} 1\n",
        "quellbeam_sender_up{rid=\"81000002\",node=\"vm\"} 0\n",
        "quellbeam_senders{node=\"vm\"} 5\n",
    };
    for (const char *sample : PRESENT)
        EXPECT_NE(metrics.find(sample), std::string::npos) << sample << "\n" << metrics;
    EXPECT_NE(metrics.find(std::string("quellbeam_sender_low{rid=\"81000003\",node=\"vm\",") +
                           ODD_NAME_LABEL + "} 1\n"),
              std::string::npos)
        << metrics;
    int of_named = 0, labelled = 0;
    for (size_t at = metrics.find("{rid=\"81000001\""); at != std::string::npos;
         at = metrics.find("{rid=\"81000001\"", at + 1)) {
        of_named++;
        labelled += metrics.compare(at, named.size(), named) == 0;
    }
    EXPECT_EQ(of_named, 14); // every family of a sender, and a sample a state
    EXPECT_EQ(labelled, of_named);
    EXPECT_EQ(metrics.find("rid=\"81000004\""), std::string::npos) << metrics;
}

TEST(Metrics, ATextThatDoesNotFitIsNone) {
    every_state();
    static SNAPSHOT_T view;
    snapshot_start(&view, &fleet, &DEFAULT_LIMITS, T0);
    size_t whole = metrics_write(&view, "vm", text, sizeof text);
    ASSERT_GT(whole, 0u);
    EXPECT_EQ(metrics_write(&view, "vm", text, whole), 0u); // no room for the zero
    EXPECT_STREQ(text, "");
    EXPECT_EQ(metrics_write(&view, "vm", text, whole + 1), whole);
}

// The most senders, every value at its longest, the longest node, name and
// place, each of their characters escaped: METRICS_SIZE holds them.
TEST(Metrics, MetricsSizeHoldsAFullFleet) {
    fleet_start(&fleet);
    static RULES_T rules;
    rules.count = MAX_SENDERS;
    for (uint32_t i = 0; i < MAX_SENDERS; i++) {
        hear(0xFFFF0000u + i, 3, INT64_MAX / 2 - 7, 0, 65535);
        fleet.senders[i].packets = INT64_MAX;
        fleet.senders[i].silence_max = INT64_MAX;
        rule_empty(&rules.rules[i], 0xFFFF0000u + i);
        memset(rules.rules[i].name, '\\', NAME_SIZE - 1);
        memset(rules.rules[i].place, '"', NAME_SIZE - 1);
    }
    fleet.totals = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX, 0, 0, INT64_MAX};
    std::string node(NODE_SIZE - 1, '"');
    LIMITS_T limits = DEFAULT_LIMITS;
    limits.rules = &rules;
    static SNAPSHOT_T view;
    snapshot_start(&view, &fleet, &limits, INT64_MIN / 2);
    size_t length = metrics_write(&view, node.c_str(), text, sizeof text);
    EXPECT_GT(length, 0u);
    EXPECT_NE(std::string(text, length).find("\\\"\\\"\\\""), std::string::npos);
    EXPECT_NE(std::string(text, length).find("name=\"\\\\\\\\"), std::string::npos);
}
