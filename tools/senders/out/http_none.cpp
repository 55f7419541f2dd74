// -http in a build without libmicrohttpd: asked for, it refuses, and says
// why.
#include "tools/capture/say.h"
#include "tools/senders/out/http.h"

#include <stdio.h>

const char HTTP_NOTICE[] = "";

static bool wanted(const SENDERS_OPTIONS_T *options) {
    return options->http != NULL;
}

static bool refuse(const SENDERS_OPTIONS_T *, FLEET_T *) {
    say("quellbeam-senders: this build has no HTTP (it was built without "
        "libmicrohttpd)");
    return false;
}

const OUTPUT_T http_output = {
    wanted, refuse, OUTPUT_REFUSED, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
};
