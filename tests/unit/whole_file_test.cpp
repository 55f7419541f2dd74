// A file replaced whole (whole_file.h): the new text takes the path only
// once all of it is written and moved; a failure at any step, or a file
// given up, leaves the old one as it was and nothing beside it, and says
// why in the words of the call that failed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "scratch_dir.h"
#include "tools/senders/out/whole_file.h"

// The tests and their two writing helpers share this one file: whole_open starts it, put_text and
// format add to it, and whole_close or whole_discard ends it before the next case opens it again.
static WHOLE_FILE_T file;

// Hidden names count too, since the new file's own name starts with a dot. A folder that cannot be
// opened gives the empty set, just as an empty one does.
static std::set<std::string> names_in(const std::string &dir) {
    std::set<std::string> names;
    DIR *folder = opendir(dir.c_str());
    if (!folder) return names;
    for (struct dirent *entry; (entry = readdir(folder));)
        if (strcmp(entry->d_name, ".") && strcmp(entry->d_name, "..")) names.insert(entry->d_name);
    closedir(folder);
    return names;
}

static void put_text(const std::string &text) {
    whole_put(&file, text.data(), text.size());
}

// whole_vformat takes a va_list, so this turns a call's plain arguments into one.
static void format(const char *format, ...) {
    va_list args;
    va_start(args, format);
    whole_vformat(&file, format, args);
    va_end(args);
}

typedef ScratchDir WholeFile;

TEST_F(WholeFile, TheNewTextTakesThePathOnlyWhenAllOfItIsThere) {
    enum THERE { OLD_FILE, NOTHING, FOLDER, LEFT_FILE };
    enum END { CLOSED, DISCARDED, FAILED };
    const struct {
        const char *what;
        THERE there;
        END end;
        const char *why; // "" when it succeeds
    } CASES[] = {
        {"an old file", OLD_FILE, CLOSED, ""},
        {"nothing there", NOTHING, CLOSED, ""},
        {"a new file of a run killed long ago", LEFT_FILE, CLOSED, ""},
        {"given up", OLD_FILE, DISCARDED, ""},
        {"a text that its writer could not make", OLD_FILE, FAILED,
         "write(\"DIR/state\"): Invalid argument"},
        {"a folder in the way", FOLDER, CLOSED, "rename(\"DIR/state\"): Is a directory"},
    };
    // More than the buffer holds, in pieces, formatted and not, with a
    // line that is cut.
    std::string text = std::string(WHOLE_BUFFER_SIZE - 3, 'a') + "bcdef\n";
    // The text before is 3 bytes longer than the buffer (less 3, plus 6), so a single put crosses
    // its end. This line is 10 over WHOLE_LINE_SIZE, and made expects the first WHOLE_LINE_SIZE -
    // 1 characters of it: the last 11 are lost.
    std::string line = std::string(WHOLE_LINE_SIZE + 10, 'x');
    std::string made = text + "42 ok\n" + line.substr(0, WHOLE_LINE_SIZE - 1) + text;
    std::string left = ".state." + std::to_string(getpid()) + ".tmp";
    for (const auto &c : CASES) {
        std::string path = dir + "/state", why_of = c.why;
        // Only a message with DIR in it is changed: replace at npos would throw for the empty
        // ones.
        if (why_of.find("DIR") != std::string::npos) why_of.replace(why_of.find("DIR"), 3, dir);
        if (c.there == OLD_FILE || c.there == LEFT_FILE) write_file(path, "old\n");
        if (c.there == LEFT_FILE) write_file(dir + "/" + left, "left\n");
        // A file cannot be renamed onto a folder, so this case fails only at the last step, with
        // the whole text written. The file inside shows that the folder was left alone.
        if (c.there == FOLDER) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            write_file(path + "/inside", "kept\n");
        }
        std::set<std::string> before = names_in(dir);
        char why[256] = "";
        ASSERT_TRUE(whole_open(&file, path.c_str(), why, sizeof why)) << c.what << ": " << why;
        // The left file already has the name with this process's pid, so the new one gets "-2"
        // after the pid.
        std::string beside =
            c.there == LEFT_FILE ? ".state." + std::to_string(getpid()) + "-2.tmp" : left;
        EXPECT_EQ(std::string(file.new_path), dir + "/" + beside) << c.what;
        put_text(text);
        format("%d %s\n", 42, "ok");
        format("%s", line.c_str());
        put_text(text);
        if (c.end == FAILED) whole_fail(&file, EINVAL);
        bool done = false;
        if (c.end == DISCARDED)
            whole_discard(&file);
        else
            done = whole_close(&file, why, sizeof why);
        // A discarded file has no message either, so an empty why alone does not mean that the
        // text was taken.
        bool taken = c.end != DISCARDED && !c.why[0];
        EXPECT_EQ(done, taken) << c.what;
        EXPECT_EQ(std::string(why), why_of) << c.what;
        std::string now_there = read_file(c.there == FOLDER ? path + "/inside" : path);
        EXPECT_EQ(now_there, taken ? made : c.there == FOLDER ? "kept\n" : "old\n") << c.what;
        // Only "state" may be new, which matters where nothing was there. The left file is in
        // before, so it must still be there.
        std::set<std::string> after = before;
        after.insert("state");
        EXPECT_EQ(names_in(dir), after) << c.what; // the new file taken or removed
        // The next case needs an empty folder. The shell's * passes over names that start with a
        // dot, hence the second pattern.
        std::string clean = "rm -rf '" + dir + "'/* '" + dir + "'/.state*";
        ASSERT_EQ(system(clean.c_str()), 0);
    }
}

TEST_F(WholeFile, AFolderThatIsNotThereIsSaidAsTheOpenOfThePath) {
    std::string path = dir + "/missing/state";
    char why[256] = "";
    EXPECT_FALSE(whole_open(&file, path.c_str(), why, sizeof why));
    // The message names the path asked for, not the new file beside it.
    EXPECT_EQ(std::string(why), "open(\"" + path + "\"): No such file or directory");
    EXPECT_EQ(names_in(dir), std::set<std::string>{});
}
