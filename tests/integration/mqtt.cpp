#include "mqtt.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>

// A free port on 127.0.0.1, as the system hands one out.
static int free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, (struct sockaddr *)&address, sizeof address) != 0 ||
        getsockname(fd, (struct sockaddr *)&address, &size) != 0)
        abort();
    close(fd);
    return ntohs(address.sin_port);
}

static bool accepts(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, (struct sockaddr *)&address, sizeof address) == 0;
    close(fd);
    return ok;
}

// mosquitto on the port of the configuration in dir; true once it takes
// connections.
static bool run_broker(BROKER_T &broker, const std::string &dir, int port) {
    // Run as root, mosquitto takes another user, which clears the signal
    // that would tie it to the test: a shell ends it when the test's end
    // of its input closes.
    broker.run = start_program(
        "/bin/sh",
        {"-c", "/usr/sbin/mosquitto -c \"$1\" & read _; kill $!", "sh", dir + "/mosquitto.conf"},
        dir, {}, true);
    for (int i = 0; i < 500 && waitpid(broker.run.pid, &broker.run.status, WNOHANG) == 0; i++) {
        if (accepts(port)) return true;
        usleep(10 * 1000);
    }
    stop(broker.run);
    return false;
}

BROKER_T start_broker(const std::string &dir, const std::string &password) {
    BROKER_T broker;
    std::string login = "allow_anonymous true\n";
    if (!password.empty()) {
        // mosquitto reads the file as its own user once it has left root.
        std::string file = dir + "/passwords";
        std::string command = "mosquitto_passwd -c -b '" + file + "' " + LOGIN_USER + " '" +
                              password + "' && chmod 644 '" + file + "' && chmod o+x '" + dir + "'";
        if (system(command.c_str()) != 0) return broker;
        login = "allow_anonymous false\npassword_file " + file + "\n";
    }
    for (int attempt = 0; attempt < 5; attempt++) {
        int port = free_port();
        std::ofstream(dir + "/mosquitto.conf") << "listener " << port << " 127.0.0.1\n"
                                               << login << "persistence false\n";
        if (!run_broker(broker, dir, port)) continue;
        broker.port = port;
        return broker;
    }
    return broker;
}

bool restart_broker(BROKER_T &broker, const std::string &dir) {
    for (int attempt = 0; attempt < 50; attempt++)
        if (run_broker(broker, dir, broker.port)) return true;
    return false;
}

// The services, clients and simulators die with the test; the pipelines end
// with the terminal that the test holds.
RUN_T start_tied(const std::vector<std::string> &args, const std::string &cwd) {
    std::vector<std::string> all{"--pdeathsig", "KILL"};
    all.insert(all.end(), args.begin(), args.end());
    return start_program("/usr/bin/setpriv", all, cwd);
}

bool probe(const BROKER_T &broker, const std::string &topic,
           const std::function<bool(int timeout_ms)> &arrived) {
    return publish_until(broker, topic, PROBE, arrived);
}

bool publish_until(const BROKER_T &broker, const std::string &topic, const std::string &payload,
                   const std::function<bool(int timeout_ms)> &arrived) {
    for (int i = 0; i < 50; i++) {
        RUN_T publisher = start_program("/usr/bin/mosquitto_pub",
                                        {"-h", "127.0.0.1", "-p", std::to_string(broker.port), "-t",
                                         topic, "-q", "1", "-m", payload});
        wait_exit(publisher);
        stop(publisher);
        if (arrived(200)) return true;
    }
    return false;
}

std::string echo_of(uint32_t rid, unsigned tms, unsigned mv, int seconds_ago) {
    time_t at = time(nullptr) - seconds_ago;
    struct tm utc;
    gmtime_r(&at, &utc);
    char stamp[32];
    strftime(stamp, sizeof stamp, "[%Y-%m-%d %H:%M:%S] ", &utc);
    return stamp + packet_of(0x78, rid, tms, mv);
}

std::string low_record(uint32_t rid) {
    RUN_T json =
        run_with_input(QUELLBEAM_DECODE_BINARY, {}, echo_of(rid, 1, 2100, 0) + "\n", {"TZ=UTC"});
    std::string record = json.output;
    if (!record.empty()) record.pop_back();
    return record;
}
