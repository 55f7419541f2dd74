// The programs' one wait: every source gathered and served after each wait,
// in the order added, the shortest time-out carried from one to the next, a
// removed source left alone, a source's socket waking the wait, and errno
// kept through the serving.
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tools/capture/wait.h"

// A source that gives its socket (or none) and its time-out, and writes
// down what the wait did with it.
struct PROBE_T {
    char name;
    int socket;     // -1 for none
    int timeout_ms; // what it shortens the wait to; -1 for no time of its own
    std::string *log;
    int room_seen;
    int timeout_seen;
    int ready_seen; // bytes its socket had when it was served
};

static int gather(void *context, WAIT_SOCKET_T *sockets, int room, int *timeout_ms) {
    PROBE_T *probe = (PROBE_T *)context;
    *probe->log += std::string("g") + probe->name;
    probe->room_seen = room;
    probe->timeout_seen = *timeout_ms;
    if (probe->timeout_ms >= 0 && (*timeout_ms < 0 || probe->timeout_ms < *timeout_ms))
        *timeout_ms = probe->timeout_ms;
    if (probe->socket < 0) return 0;
    sockets[0] = {probe->socket, false};
    return 1;
}

static void serve(void *context) {
    PROBE_T *probe = (PROBE_T *)context;
    *probe->log += std::string("s") + probe->name;
    char byte;
    if (probe->socket >= 0 && recv(probe->socket, &byte, 1, MSG_DONTWAIT) == 1) probe->ready_seen++;
    errno = EIO; // as a library's call would leave it
}

TEST(Wait, EverySourceGatheredThenServedInTheOrderAdded) {
    std::string log;
    PROBE_T a = {'a', -1, 5000, &log, 0, 0, 0}, b = {'b', -1, 0, &log, 0, 0, 0};
    PROBE_T c = {'c', -1, 20, &log, 0, 0, 0};
    WAIT_SOURCE_T sa = {gather, serve, &a}, sb = {gather, serve, &b}, sc = {gather, serve, &c};
    ASSERT_TRUE(wait_add(&sa));
    ASSERT_TRUE(wait_add(&sb));
    ASSERT_TRUE(wait_add(&sc));
    // For good, were it not for b's time-out of 0, which c must not lengthen.
    errno = EDOM;
    EXPECT_EQ(wait_for(-1, false), 0);
    EXPECT_EQ(errno, EDOM) << "the serving changed errno";
    EXPECT_EQ(log, "gagbgcsasbsc");
    EXPECT_EQ(a.timeout_seen, -1);
    EXPECT_EQ(b.timeout_seen, 5000);
    EXPECT_EQ(c.timeout_seen, 0);
    // The caller's own time-out is where the first source starts from.
    log.clear();
    EXPECT_EQ(wait_for(3000, false), 0);
    EXPECT_EQ(a.timeout_seen, 3000);
    // One removed is neither gathered nor served; one not in changes nothing.
    wait_remove(&sb);
    wait_remove(&sb);
    log.clear();
    EXPECT_EQ(wait_for(0, false), 0);
    EXPECT_EQ(log, "gagcsasc");
    wait_remove(&sa);
    wait_remove(&sc);
    log.clear();
    EXPECT_EQ(wait_for(0, false), 0);
    EXPECT_EQ(log, "");
}

// A byte at a source's socket ends the wait long before the other's
// time-out, and the sources after it have the room that it left.
TEST(Wait, ASourcesSocketWakesTheWait) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::string log;
    PROBE_T a = {'a', pair[0], -1, &log, 0, 0, 0}, b = {'b', -1, 60000, &log, 0, 0, 0};
    WAIT_SOURCE_T sa = {gather, serve, &a}, sb = {gather, serve, &b};
    ASSERT_TRUE(wait_add(&sa));
    ASSERT_TRUE(wait_add(&sb));
    ASSERT_EQ(write(pair[1], "x", 1), 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_for(-1, false), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(a.ready_seen, 1);
    EXPECT_EQ(log, "gagbsasb");
    EXPECT_EQ(a.room_seen, MOST_WAIT_SOCKETS);
    EXPECT_EQ(b.room_seen, MOST_WAIT_SOCKETS - 1);
    wait_remove(&sa);
    wait_remove(&sb);
    close(pair[0]);
    close(pair[1]);
}

TEST(Wait, HoldsAtMostMostWaitSources) {
    std::string log;
    PROBE_T probe = {'p', -1, -1, &log, 0, 0, 0};
    WAIT_SOURCE_T sources[MOST_WAIT_SOURCES + 1];
    for (WAIT_SOURCE_T &source : sources)
        source = {gather, serve, &probe};
    for (int i = 0; i < MOST_WAIT_SOURCES; i++)
        EXPECT_TRUE(wait_add(&sources[i]));
    EXPECT_FALSE(wait_add(&sources[MOST_WAIT_SOURCES]));
    wait_remove(&sources[0]);
    EXPECT_TRUE(wait_add(&sources[MOST_WAIT_SOURCES]));
    for (WAIT_SOURCE_T &source : sources)
        wait_remove(&source);
    EXPECT_EQ(wait_for(0, false), 0);
    EXPECT_EQ(log, "");
}
