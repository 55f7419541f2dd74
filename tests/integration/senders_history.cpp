#include "senders_history.h"

#include <unistd.h>

#include "senders_lines.h"

enum { DAY = 86400, QUARTER = DAY / 4, EVERY = 600, STOPPED_BEFORE = 5 * 3600 };

// Whether the sender is heard at time t of a day that begins at start.
static bool heard_at(uint32_t rid, int64_t t, int64_t start, int64_t end) {
    if (rid == STOPPED) return t <= end - STOPPED_BEFORE;
    for (size_t i = 0; i < JOINING.size(); i++)
        if (rid == JOINING[i]) return t >= start + (int64_t)(i + 1) * QUARTER;
    return true;
}

HISTORY_T day_of_history(int64_t end) {
    HISTORY_T history = {end, 0, {}, {}};
    std::vector<uint32_t> senders = {WELL, LOW, STOPPED};
    senders.insert(senders.end(), JOINING.begin(), JOINING.end());
    std::vector<uint16_t> tms(senders.size(), 0);
    int64_t start = end - DAY + EVERY;
    size_t lines = 0;
    for (int64_t t = start; t <= end; t += EVERY) {
        size_t part = (size_t)((t - start) / QUARTER);
        if (part >= history.parts.size()) {
            history.parts.push_back("");
            if (part > 0) history.lines.push_back(lines);
        }
        for (size_t i = 0; i < senders.size(); i++) {
            if (!heard_at(senders[i], t, start, end)) continue;
            uint16_t mv = senders[i] == LOW ? 2100 : 3000;
            history.parts.back() += echo_of(t, {senders[i], ++tms[i], 0x78, mv});
            lines++;
            if (senders[i] == STOPPED) history.stopped_last = t;
        }
    }
    history.lines.push_back(lines);
    return history;
}

std::string whole(const HISTORY_T &history) {
    std::string text;
    for (const std::string &part : history.parts)
        text += part;
    return text;
}

static bool put_all(RUN_T &run, const std::string &text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t wrote = write(run.in, text.data() + done, text.size() - done);
        if (wrote <= 0) return false;
        done += (size_t)wrote;
    }
    return true;
}

bool put_slowly(RUN_T &run, const HISTORY_T &history, const std::string &state) {
    for (size_t i = 0; i < history.parts.size(); i++) {
        if (!put_all(run, history.parts[i])) return false;
        std::string saved = "{\"lines\":" + std::to_string(history.lines[i]) + ",";
        if (!wait_until([&] { return read_file(state).find(saved) != std::string::npos; }))
            return false;
    }
    return true;
}
