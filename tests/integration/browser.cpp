/*
 * Runs headless Chromium once on a local file and hands back what it printed together with its
 * network log. browse makes a scratch directory for the profile and the log and removes it before
 * it returns, so the result holds the log's text and no path to it; page_requests then counts the
 * page's own requests in that text.
 */
#include "browser.h"

#include <gtest/gtest.h>
#include <unistd.h>

BROWSED_T browse(const std::string &path, int width, int height,
                 const std::vector<std::string> &what) {
    std::string dir = scratch_dir();
    std::vector<std::string> args = {"--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--user-data-dir=" + dir + "/profile",
                                     "--proxy-server=127.0.0.1:9",
                                     "--log-net-log=" + dir + "/network.json",
                                     "--hide-scrollbars",
                                     "--force-device-scale-factor=1",
                                     "--window-size=" + std::to_string(width) + "," +
                                         std::to_string(height)};
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.insert(args.end(), what.begin(), what.end());
    args.push_back("file://" + path);
    BROWSED_T browsed;
    browsed.run = start_program(QUELLBEAM_CHROMIUM, args, dir);
    EXPECT_TRUE(wait_exit(browsed.run, 120000)) << "chromium did not end: " << browsed.run.errors;
    // The log has to be read after the wait for the browser's end and before the directory goes.
    browsed.network = read_file(dir + "/network.json");
    (void)!system(("rm -rf '" + dir + "'").c_str());
    return browsed;
}

// A page's request is made for its site, file://; the browser's own are
// for none or for their own.
size_t page_requests(const std::string &network) {
    size_t count = 0;
    // Each search starts one character past the last match, or the same match would be found for
    // ever.
    for (size_t at = 0; (at = network.find("site=file://", at)) != std::string::npos; at++)
        count++;
    return count;
}
