// The README's recipes, run as the README shows them against the real
// programs: a broker (mosquitto) and a database (sqlite3) on this machine,
// the monitor, quellbeam-decode and the receiver simulator. Only the port,
// the broker's host and the device are put in.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "link/packet.h"
#include "mqtt.h"

static double real_seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

// The one line of the README that contains needle.
static std::string readme_line(const std::string &needle) {
    std::istringstream readme(read_file(QUELLBEAM_README));
    std::string found;
    int count = 0;
    for (std::string line; std::getline(readme, line);)
        if (line.find(needle) != std::string::npos) {
            found = line;
            count++;
        }
    EXPECT_EQ(count, 1) << "README lines with: " << needle;
    return found;
}

// A message as the subscriber printed it: "seconds.nanoseconds payload".
struct MESSAGE_T {
    double time;
    std::string payload;
};

class RecipeTest : public ::testing::Test {
  protected:
    std::string dir;
    BROKER_T broker;
    RUN_T subscriber, pipeline, sim;
    PTY_T pty;

    void SetUp() override {
        dir = scratch_dir();
        pty = open_pty();
    }
    void TearDown() override {
        for (RUN_T *run : {&pipeline, &sim, &subscriber, &broker.run})
            stop(*run);
        close_pty(pty);
        (void)!system(("rm -rf '" + dir + "'").c_str());
    }

    void start_broker() {
        broker = ::start_broker(dir);
        ASSERT_NE(broker.port, 0) << "mosquitto did not start";
    }

    // A subscriber that takes every message from now on: it has got one
    // of the probes sent until then. It flushes its output after each
    // message, but not its debug lines.
    void subscribe(const std::string &topic) {
        subscriber = start_tied({"mosquitto_sub", "-h", "127.0.0.1", "-p",
                                 std::to_string(broker.port), "-t", topic, "-F", "@s.@N %p"},
                                dir);
        ASSERT_TRUE(probe(broker, topic,
                          [this](int timeout_ms) {
                              return read_until(subscriber, " " + PROBE + "\n", timeout_ms);
                          }))
            << "the subscriber got no probe: " << subscriber.output << subscriber.errors;
    }

    // The messages received so far, but the probes.
    std::vector<MESSAGE_T> messages() {
        std::vector<MESSAGE_T> found;
        std::istringstream lines(subscriber.output);
        for (std::string line; std::getline(lines, line);) {
            size_t space = line.find(' ');
            if (space == std::string::npos || line.substr(space + 1) == PROBE) continue;
            found.push_back({std::stod(line.substr(0, space)), line.substr(space + 1)});
        }
        return found;
    }

    bool wait_messages(size_t count, int timeout_ms) {
        for (int waited = 0; messages().size() < count && waited < timeout_ms; waited += 50)
            read_until(subscriber, "\n\x01", 50); // reads what comes for 50 ms
        return messages().size() >= count;
    }

    // A README recipe as a shell runs it in the scratch directory, with the
    // programs of this build first on the PATH.
    RUN_T run_recipe(const std::string &recipe) {
        std::string command = replace_all(recipe, "ttyUSB0", pty.path);
        command = replace_all(command, "-h localhost -p 1883",
                              "-h 127.0.0.1 -p " + std::to_string(broker.port));
        std::string path = directory_of(QUELLBEAM_BINARY) + ":" +
                           directory_of(QUELLBEAM_DECODE_BINARY) + ":" + getenv("PATH");
        return start_program("/bin/sh", {"-c", command}, dir, {"PATH=" + path, "TZ=Europe/Berlin"});
    }
};

// A line that the relay passed on, and when its line end went out.
struct SENT_LINE_T {
    std::string text;
    double time;
};

// Plays the simulator's lines through to the monitor's terminal, noting the
// moment each line went on, until the simulator hangs up; then the receiver
// goes away for the monitor too.
static std::vector<SENT_LINE_T> relay_simulator(RUN_T &sim, PTY_T &pty) {
    std::vector<SENT_LINE_T> sent;
    EXPECT_TRUE(read_until(sim, "waiting for a reader")) << sim.output;
    size_t at = sim.output.find("port ");
    std::string path = sim.output.substr(at + 5, sim.output.find('\n', at) - at - 5);
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << path;
    if (fd < 0) return sent;
    // The simulator sends once its reader has the monitor's settings.
    struct termios tio;
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tcsetattr(fd, TCSANOW, &tio);
    std::string line;
    bool in_line = false;
    for (;;) {
        char buffer[4096];
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break; // the simulator hung up
        send(pty, std::string(buffer, (size_t)got));
        double now = real_seconds();
        for (ssize_t i = 0; i < got; i++) {
            char c = buffer[i];
            if (!in_line) {
                in_line = c == ':';
            } else if ((signed char)c <= 31) {
                sent.push_back({line, now});
                line.clear();
                in_line = false;
            } else {
                line += c;
            }
        }
    }
    close(fd);
    close_master(pty);
    return sent;
}

static bool valid_packet(const std::string &text, QUELLBEAM_T *record) {
    return text.size() == PACKET_TEXT_LENGTH && decode(text.c_str(), record) == 0;
}

TEST_F(RecipeTest, EachBurstToAnMqttTopicWithShell) {
    ASSERT_NO_FATAL_FAILURE(start_broker());
    ASSERT_NO_FATAL_FAILURE(subscribe("quellbeam/burst"));
    pipeline = run_recipe(readme_line("-shell 'mosquitto_pub"));
    ASSERT_TRUE(wait_configured(pty));
    // Three bursts of one to three packets; the last of each is the one shown.
    static const int BURSTS[] = {3, 1, 2};
    std::vector<std::string> expected;
    unsigned short tms = 0x100;
    for (int count : BURSTS) {
        std::string last;
        for (int i = 0; i < count; i++, tms++) {
            unsigned char lqi = (unsigned char)(40 + tms % 200);
            unsigned short mv = (unsigned short)(2500 + tms);
            last = packet_of(lqi, 0x81020300 + count, tms, mv);
            send(pty, ":" + last + "\r\n:0123\r\n");
            usleep(100 * 1000);
        }
        // The burst's time is that of the echo of its last packet.
        ASSERT_TRUE(read_until(pipeline, "system(", 10000)) << pipeline.output;
        size_t echo = pipeline.output.rfind("] " + last + "\n");
        ASSERT_NE(echo, std::string::npos);
        std::string time = pipeline.output.substr(echo - 19, 19);
        QUELLBEAM_T record;
        ASSERT_TRUE(valid_packet(last, &record));
        int dbm = (7 * record.LQI - 1970) / 20;
        expected.push_back(time + ",8102030" + std::to_string(count) + "," + std::to_string(count) +
                           "," + std::to_string(record.PWR) + "," + std::to_string(record.LQI) +
                           "," + std::to_string(dbm));
        ASSERT_TRUE(read_until(pipeline, ") = 0\n")) << pipeline.output;
        pipeline.output.clear();
    }
    ASSERT_TRUE(wait_messages(expected.size(), 5000));
    std::vector<MESSAGE_T> got = messages();
    ASSERT_EQ(got.size(), expected.size()) << subscriber.output;
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i].payload, expected[i]);
    std::cout << "burst recipe: " << got.size() << " messages for " << std::size(BURSTS)
              << " bursts, e.g. " << got[0].payload << "\n";
}

static RUN_T start_simulator(int seed) {
    return start_tied({QUELLBEAM_SIM_BINARY, "-packets", "8", "-gap", "150", "-pause", "700",
                       "-bursts", "4", "-faults", "25", "-seed", std::to_string(seed)},
                      "");
}

// The valid packets among the lines sent, and a count of the others.
static std::vector<SENT_LINE_T> valid_lines(const std::vector<SENT_LINE_T> &sent, int *faulty) {
    std::vector<SENT_LINE_T> valid;
    *faulty = 0;
    for (const SENT_LINE_T &line : sent) {
        QUELLBEAM_T record;
        if (valid_packet(line.text, &record))
            valid.push_back(line);
        else
            (*faulty)++;
    }
    return valid;
}

// The values by which a packet is told from the others in its record.
static std::string identity(const std::string &text) {
    QUELLBEAM_T record;
    if (!valid_packet(text, &record)) return "invalid";
    return hex(record.RID, 8) + " " + hex(record.TMS, 4) + " " + std::to_string(record.PWR) + " " +
           std::to_string(record.LQI);
}

static std::string identity_of_json(const std::string &json) {
    return json_text(json, "RID") + " " + json_text(json, "TMS") + " " + json_text(json, "PWR") +
           " " + json_text(json, "LQI");
}

TEST_F(RecipeTest, EveryPacketToAnMqttTopicThroughTheDecoder) {
    ASSERT_NO_FATAL_FAILURE(start_broker());
    ASSERT_NO_FATAL_FAILURE(subscribe("quellbeam/packet"));
    pipeline = run_recipe(readme_line("| quellbeam-decode | mosquitto_pub"));
    ASSERT_TRUE(wait_configured(pty));
    sim = start_simulator(11);
    int faulty = 0;
    std::vector<SENT_LINE_T> valid = valid_lines(relay_simulator(sim, pty), &faulty);
    ASSERT_TRUE(wait_exit(sim, 10000));
    ASSERT_NE(sim.output.find("sent " + std::to_string(valid.size()) + " packets"),
              std::string::npos)
        << sim.output;
    ASSERT_GT(faulty, 0) << "no faulty line to pass over";
    ASSERT_TRUE(wait_exit(pipeline, 10000)) << "the pipeline did not end with the receiver";
    EXPECT_EQ(exit_status_of(pipeline), 0) << pipeline.errors;
    wait_messages(valid.size() + 1, 1000); // and nothing more
    std::vector<MESSAGE_T> got = messages();
    ASSERT_EQ(got.size(), valid.size()) << subscriber.output;
    double largest = 0;
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].payload.front(), '{');
        EXPECT_EQ(got[i].payload.back(), '}');
        EXPECT_EQ(identity_of_json(got[i].payload), identity(valid[i].text)) << got[i].payload;
        double delay = got[i].time - valid[i].time;
        EXPECT_LT(delay, 1.0) << "packet " << i;
        if (delay > largest) largest = delay;
    }
    std::cout << "packet recipe: " << got.size() << " messages for " << valid.size()
              << " valid packets and " << faulty << " faulty lines; largest delay "
              << largest * 1000 << " ms\n";
}

// Rows of the table as sqlite3 shows them, with the type of every column.
static std::string select_rows(const std::string &dir) {
    RUN_T query = start_program(
        "/usr/bin/sqlite3",
        {"-csv", dir + "/packets.db",
         "SELECT *, typeof(TIM) || typeof(LID) || typeof(LQI) || typeof(DBM) || typeof(RID) || "
         "typeof(PWR) || typeof(DIM) || typeof(AD1) || typeof(AD4) FROM packets ORDER BY rowid"});
    EXPECT_TRUE(wait_exit(query, 10000));
    EXPECT_EQ(query.errors, "");
    std::string rows = query.output;
    stop(query);
    return rows;
}

// TIM LID LQI DBM RID PWR DIM AD1 AD4: hex digits stay text, numbers are
// integers.
static const std::string TYPES = "texttextintegerintegertextintegertextintegerinteger";

TEST_F(RecipeTest, EveryPacketIntoSqliteFromALivePipe) {
    RUN_T create = run_recipe(readme_line("sqlite3 packets.db 'CREATE TABLE"));
    ASSERT_TRUE(wait_exit(create, 10000));
    ASSERT_EQ(exit_status_of(create), 0) << create.output << create.errors;
    stop(create);
    pipeline = run_recipe(readme_line("quellbeam ttyUSB0 | quellbeam-decode -csv | sqlite3"));
    ASSERT_TRUE(wait_configured(pty));
    sim = start_simulator(12);
    int faulty = 0;
    std::vector<SENT_LINE_T> valid = valid_lines(relay_simulator(sim, pty), &faulty);
    ASSERT_TRUE(wait_exit(sim, 10000));
    ASSERT_GT(faulty, 0);
    // The rows are committed when the input ends: here, with the receiver.
    ASSERT_TRUE(wait_exit(pipeline, 10000));
    EXPECT_EQ(exit_status_of(pipeline), 0) << pipeline.errors;
    std::istringstream rows(select_rows(dir));
    size_t count = 0;
    for (std::string row; std::getline(rows, row); count++) {
        ASSERT_LT(count, valid.size()) << row;
        std::vector<std::string> cells;
        std::istringstream fields(row);
        for (std::string cell; std::getline(fields, cell, ',');)
            cells.push_back(cell);
        ASSERT_EQ(cells.size(), 19u) << row;
        // TIM LID CMD IDE PVE LQI DBM RID RNM TMS CNT PWR ...
        EXPECT_EQ(cells[7] + " " + cells[9] + " " + cells[11] + " " + cells[5],
                  identity(valid[count].text));
        EXPECT_EQ(cells[0].size(), 25u) << row;
        EXPECT_EQ(cells[18], TYPES) << row;
    }
    EXPECT_EQ(count, valid.size());
    std::cout << "live sqlite recipe: " << count << " rows for " << valid.size()
              << " valid packets and " << faulty << " faulty lines\n";
}

TEST_F(RecipeTest, EveryPacketIntoSqliteFromASavedCapture) {
    // A capture as a user saves one: the monitor's output in receiver.log.
    sim = start_tied({QUELLBEAM_SIM_BINARY, "-link", dir + "/port", "-packets", "30", "-gap", "2",
                      "-bursts", "2", "-pause", "1100", "-faults", "30", "-seed", "13"},
                     dir);
    ASSERT_TRUE(read_until(sim, "waiting for a reader"));
    RUN_T monitor = start_program(QUELLBEAM_BINARY, {dir + "/port", "-interval", "1", "-dump"}, dir,
                                  {"TZ=Europe/Berlin"});
    ASSERT_TRUE(wait_exit(monitor, 20000));
    ASSERT_TRUE(wait_exit(sim, 5000));
    std::ofstream(dir + "/receiver.log", std::ios::binary) << monitor.output;
    stop(monitor);

    for (const char *needle :
         {"sqlite3 packets.db 'CREATE TABLE", "quellbeam-decode -csv receiver.log | sqlite3"}) {
        RUN_T step = run_recipe(readme_line(needle));
        ASSERT_TRUE(wait_exit(step, 10000));
        ASSERT_EQ(exit_status_of(step), 0) << needle << ": " << step.output << step.errors;
        stop(step);
    }
    // The table holds what the decoder writes, the numbers as integers.
    RUN_T csv = start_program(QUELLBEAM_DECODE_BINARY, {"-csv", dir + "/receiver.log"}, dir,
                              {"TZ=Europe/Berlin"});
    ASSERT_TRUE(wait_exit(csv));
    std::string expected = csv.output.substr(csv.output.find('\n') + 1);
    stop(csv);
    std::string rows = select_rows(dir);
    EXPECT_EQ(replace_all(rows, "," + TYPES + "\n", "\n"), expected);
    size_t count = std::count(rows.begin(), rows.end(), '\n');
    EXPECT_EQ(count, (size_t)std::count(expected.begin(), expected.end(), '\n'));
    EXPECT_NE(sim.output.find("sent " + std::to_string(count) + " packets"), std::string::npos)
        << sim.output;
    std::cout << "saved-capture sqlite recipe: " << count << " rows\n";
}
