// The token, the Host and the deadline of a request's head, for -http's
// server (http_guard.h); nothing of the library here.
#include "tools/senders/out/http_guard.h"

// Before Winsock's headers, whose macros (DUPLICATE) its enums would meet.
#include "tools/senders/out/http_streams.h"

// Before anything else that may bring Winsock's headers along.
#include "platform/sockets.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "tools/capture/say.h"

enum {
    TOKEN_SIZE = 256,
    NAME_SIZE = 64,
    WRONG_MS = 60000, // wrong secrets said at most once in this
};

static const char PROGRAM[] = "quellbeam-senders";

// A connection of the server's; due is 0 once its request has come whole.
struct GUARDED_T {
    const void *connection;
    int socket;
    int64_t due;
    bool shut;
};

static char token[TOKEN_SIZE];
static size_t token_length;
static GUARDED_T guarded[MOST_STREAMS]; // the server takes no more
static int wrong;                       // secrets wrong since wrong_since
static int64_t wrong_since;

// ---- the token

// The secret is the file's first line; it is never written anywhere.
bool guard_token_read(const char *path) {
    FILE *file = fopen(path, "rb");
    if (!file) {
        say("%s: open(\"%s\"): %s", PROGRAM, path, strerror(errno));
        return false;
    }
    size_t got = fread(token, 1, sizeof token - 1, file);
    (void)fclose(file); // only read from
    token[got] = '\0';
    token_length = strcspn(token, "\r\n");
    token[token_length] = '\0';
    if (token_length >= SHORTEST_TOKEN && got < sizeof token - 1) return true;
    say("%s: -http-token %s: the file's first line is the token, %d to %d bytes", PROGRAM, path,
        SHORTEST_TOKEN, TOKEN_SIZE - 2);
    token_length = 0;
    return false;
}

// Every byte looked at, whatever the first that differs, so that the time
// of a refusal tells nothing of the secret.
static bool same_secret(const char *given) {
    if (!given) return false;
    size_t length = strlen(given);
    unsigned char differ = length == token_length ? 0 : 1;
    for (size_t i = 0; i < token_length; i++)
        differ |= (unsigned char)(token[i] ^ (i < length ? given[i] : 0));
    return differ == 0;
}

static char lower(char c) {
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

// Whether text is word in any case, as HTTP's names are.
static bool same_word(const char *text, size_t length, const char *word) {
    if (strlen(word) != length) return false;
    for (size_t i = 0; i < length; i++)
        if (lower(text[i]) != word[i]) return false;
    return true;
}

// The credentials of "Bearer": the scheme's name in any case, then spaces.
static const char *bearer(const char *authorization) {
    if (!authorization) return NULL;
    size_t name = strcspn(authorization, " ");
    if (!same_word(authorization, name, "bearer") || authorization[name] != ' ') return NULL;
    return authorization + name + strspn(authorization + name, " ");
}

bool guard_authorised(const char *authorization, const char *query, int64_t now) {
    if (token_length == 0) return true;
    if (same_secret(bearer(authorization)) || same_secret(query)) return true;
    if (!authorization && !query) return false; // asked nothing: no guess
    if (wrong++ == 0) wrong_since = now;
    return false;
}

static void tell_wrong(void) {
    if (wrong == 0) return;
    say("%s: -http: requests with a wrong token in the last minute: %d", PROGRAM, wrong);
    wrong = 0;
}

// ---- the Host

// A tunnel or a proxy on this machine may name a port other than ours:
// the name alone tells a page of another site.
bool guard_host(const char *host) {
    if (token_length > 0 || !host) return true; // no browser leaves it out
    size_t length = strcspn(host, ":");
    const char *port = host + length;
    if (*port == ':' && strspn(port + 1, "0123456789") != strlen(port + 1)) return false;
    if (same_word(host, length, "localhost")) return true;
    char name[NAME_SIZE];
    if (length >= sizeof name) return false;
    memcpy(name, host, length);
    name[length] = '\0';
    struct in_addr address;
    return inet_pton(AF_INET, name, &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

// ---- the deadline of a request's head

static GUARDED_T *find(const void *connection) {
    for (GUARDED_T &one : guarded)
        if (one.connection == connection) return &one;
    return NULL;
}

void guard_opened(const void *connection, int socket, int64_t now) {
    GUARDED_T *one = find(NULL);
    if (one) *one = {connection, socket, now + HEAD_MS, false};
}

void guard_answered(const void *connection) {
    GUARDED_T *one = find(connection);
    if (one) one->due = 0;
}

void guard_done(const void *connection, int64_t now) {
    GUARDED_T *one = find(connection);
    if (one && !one->shut) one->due = now + HEAD_MS;
}

void guard_closed(const void *connection) {
    GUARDED_T *one = find(connection);
    if (one) *one = {};
}

int guard_next_ms(int64_t now) {
    int64_t next = -1;
    for (const GUARDED_T &one : guarded)
        if (one.connection && one.due && !one.shut && (next < 0 || one.due < next)) next = one.due;
    if (next < 0) return -1;
    return next > now ? (int)(next - now) : 0;
}

void guard_enforce(int64_t now) {
    for (GUARDED_T &one : guarded) {
        if (!one.connection || !one.due || one.shut || one.due > now) continue;
        // One that cannot be shut is closed by the library's idle time-out.
        (void)socket_shut(one.socket);
        one.shut = true;
    }
    if (wrong > 0 && now - wrong_since >= WRONG_MS) tell_wrong();
}

void guard_end(void) {
    tell_wrong();
}
