/*
 * Runs a real mosquitto for a test and drives it with mosquitto's own command-line clients.
 * start_broker writes the login, certificate and configuration files that the settings ask for,
 * then starts the broker and hands back its port and CA path, which the publishing and subscribing
 * helpers take from there. A subscription is known to work only once a published message has come
 * back through it, so follow_all starts its subscriber and then probes. The last two functions
 * make input in the monitor's format and the record the decoder gives for it.
 */
#include "mqtt.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>

// A CA and a certificate for 127.0.0.1 signed by it, in dir, made once.
// The broker, run as root, reads them as its own user.
static std::string make_certificates(const std::string &dir) {
    // The directory comes in as $1, with "sh" as $0, so its path needs no quoting inside the
    // script. The address goes into subjectAltName because clients check an IP address there.
    static const char SCRIPT[] =
        "cd \"$1\" && [ -f server.crt ] || {"
        " openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
        "  -keyout ca.key -out ca.crt -days 2 -subj /CN=quellbeam-test-ca &&"
        " openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
        "  -keyout server.key -out server.csr -subj /CN=127.0.0.1 &&"
        " printf 'subjectAltName=IP:127.0.0.1\\n' >server.ext &&"
        " openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial"
        "  -out server.crt -days 2 -extfile server.ext && chmod 0644 server.key; }";
    RUN_T made = run_with_input("/bin/sh", {"-c", SCRIPT, "sh", dir}, "");
    // An empty path tells start_broker that no certificate was made.
    return exit_status(made) == 0 ? dir + "/ca.crt" : "";
}

static bool make_password_file(const std::string &dir, const BROKER_SETTINGS_T &settings) {
    std::string file = dir + "/passwords";
    // -c writes the file anew, so the login of these settings is the only one in it.
    RUN_T made = run_with_input("/usr/bin/mosquitto_passwd",
                                {"-b", "-c", file, settings.user, settings.password}, "");
    return exit_status(made) == 0 && chmod(file.c_str(), 0644) == 0;
}

static std::string configuration(const std::string &dir, int port,
                                 const BROKER_SETTINGS_T &settings, const std::string &ca) {
    // Without persistence a broker started again in the same directory has no retained messages or
    // sessions of the last one.
    std::string text = "listener " + std::to_string(port) + " 127.0.0.1\npersistence false\n";
    if (settings.user.empty())
        text += "allow_anonymous true\n";
    else
        text += "allow_anonymous false\npassword_file " + dir + "/passwords\n";
    if (!ca.empty())
        text +=
            "cafile " + ca + "\ncertfile " + dir + "/server.crt\nkeyfile " + dir + "/server.key\n";
    return text;
}

// port is set only once the broker accepts a connection, so each early return leaves it at 0, the
// caller's sign of failure.
BROKER_T start_broker(const std::string &dir, const BROKER_SETTINGS_T &settings) {
    BROKER_T broker;
    chmod(dir.c_str(), 0755); // mosquitto, as its own user, reads its files here
    if (!settings.user.empty() && !make_password_file(dir, settings)) return broker;
    if (settings.tls) {
        broker.ca = make_certificates(dir);
        if (broker.ca.empty()) return broker;
    }
    for (int attempt = 0; attempt < 5; attempt++) {
        int port = settings.port ? settings.port : free_port();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before mosquitto reads it.
        std::ofstream(dir + "/mosquitto.conf") << configuration(dir, port, settings, broker.ca);
        // Run as root, mosquitto takes another user, which clears the signal
        // that would tie it to the test: a shell ends it when the test's end
        // of its input closes.
        broker.run = start_program("/bin/sh",
                                   {"-c", "/usr/sbin/mosquitto -c \"$1\" & read _; kill $!", "sh",
                                    dir + "/mosquitto.conf"},
                                   dir, {}, true);
        // Up to 500 pauses of 10 ms, about 5 s a try. waitpid sees the shell, not mosquitto: a
        // broker that dies leaves the shell in its read, and the try lasts the full time.
        for (int i = 0; i < 500 && waitpid(broker.run.pid, &broker.run.status, WNOHANG) == 0; i++) {
            if (accepts(port)) {
                broker.port = port;
                return broker;
            }
            usleep(10 * 1000);
        }
        stop(broker.run);
    }
    return broker;
}

// The services, clients and simulators die with the test; the pipelines end
// with the terminal that the test holds.
RUN_T start_tied(const std::vector<std::string> &args, const std::string &cwd) {
    // setpriv sets the death signal and then becomes the program itself, so the run's pid is the
    // program's. args therefore begins with the program's path, unlike those of start_program.
    std::vector<std::string> all{"--pdeathsig", "KILL"};
    all.insert(all.end(), args.begin(), args.end());
    return start_program("/usr/bin/setpriv", all, cwd);
}

bool probe(const BROKER_T &broker, const std::string &topic,
           const std::function<bool(int timeout_ms)> &arrived) {
    return publish_until(broker, topic, PROBE, arrived);
}

// The message is not retained, so one sent before the subscription stands is lost; hence up to 50
// sends, each followed by a wait of 200 ms. A slow subscriber may thus get several copies. No
// login is given, so the broker has to allow anonymous clients.
bool publish_until(const BROKER_T &broker, const std::string &topic, const std::string &payload,
                   const std::function<bool(int timeout_ms)> &arrived) {
    for (int i = 0; i < 50; i++) {
        std::vector<std::string> args{"-h", "127.0.0.1", "-p", std::to_string(broker.port),
                                      "-t", topic,       "-q", "1",
                                      "-m", payload};
        if (!broker.ca.empty()) args.insert(args.end(), {"--cafile", broker.ca});
        RUN_T publisher = start_program("/usr/bin/mosquitto_pub", args);
        wait_exit(publisher);
        stop(publisher);
        if (arrived(200)) return true;
    }
    return false;
}

bool follow_all(const BROKER_T &broker, const std::string &cwd, RUN_T &follower) {
    std::vector<std::string> args{"/usr/bin/mosquitto_sub", "-h", "127.0.0.1", "-p",
                                  std::to_string(broker.port)};
    if (!broker.ca.empty()) args.insert(args.end(), {"--cafile", broker.ca});
    // The probe's topic, quellbeam/probe, falls under the first filter, so its line stays in the
    // follower's output ahead of what the test waits for.
    args.insert(args.end(), {"-F", "%r\t%t\t%p", "-t", "quellbeam/#", "-t", "homeassistant/#"});
    follower = start_tied(args, cwd);
    return probe(broker, "quellbeam/probe",
                 [&](int timeout_ms) { return read_until(follower, PROBE, timeout_ms); });
}

std::string echo_of(uint32_t rid, unsigned tms, unsigned mv, int seconds_ago) {
    time_t at = time(nullptr) - seconds_ago;
    struct tm utc;
    gmtime_r(&at, &utc);
    char stamp[32];
    // The stamp takes 22 characters, as in "[2024-01-02 03:04:05] ", and no line end is added
    // after the packet.
    strftime(stamp, sizeof stamp, "[%Y-%m-%d %H:%M:%S] ", &utc);
    return stamp + packet_of(0x78, rid, tms, mv);
}

std::string low_record(uint32_t rid) {
    // TZ=UTC makes the decoder read the stamp in the zone echo_of wrote it in.
    RUN_T json =
        run_with_input(QUELLBEAM_DECODE_BINARY, {}, echo_of(rid, 1, 2100, 0) + "\n", {"TZ=UTC"});
    std::string record = json.output;
    // pop_back on an empty string is undefined, so a decoder that wrote nothing gives an empty
    // record.
    if (!record.empty()) record.pop_back();
    return record;
}
