// A far end of COM1 that answers the program's modem commands from a
// script, for the dial-up and hang-up tests: each command the program
// ends with a CR (or the escape's third "+") gets the replies the script
// gives for its text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "peer/line.h"
#include "platform/vpc/machine.h"

namespace modemtest {

using peer::kMs;
using peer::kSec;
using peer::Nanos;

// One BIOS tick: 65536 periods of the 1193182 Hz timer clock.
constexpr double kTick = 65536.0 * 1e9 / 1193182.0;

// Text sent this long after the command has arrived.
struct Say {
    Nanos after;
    std::string text;
};

// A command as heard: its text without the CR, when its first byte and
// its last one arrived.
struct Heard {
    std::string text;
    Nanos start, end;
};

struct Responder {
    using Script = std::function<std::vector<Say>(const std::string &)>;

    vpc::Machine &m;
    peer::End &end;
    Script script;
    std::vector<Heard> heard;
    std::string pending;
    Nanos pendingstart = 0;

    Responder(vpc::Machine &machine, Script s, std::int32_t baud = 1200)
        : m(machine), end(machine.line(0)), script(std::move(s))
    {
        end.setspeed(baud);
        end.setlines(peer::kCts | peer::kDsr);
        end.onbyte = [this](std::uint8_t b) { take(static_cast<char>(b)); };
    }

    void take(char c)
    {
        if (pending.empty()) pendingstart = m.now();
        bool escape = c == '+' && pending.size() >= 2 && pending.ends_with("++");
        if (c != '\r') pending += c;
        if (c != '\r' && !escape) return;
        heard.push_back({pending, pendingstart, m.now()});
        for (const Say &s : script(pending)) send(m.now() + s.after, s.text);
        pending.clear();
    }

    void send(Nanos when, const std::string &text)
    {
        m.at(when, [this, text] {
            for (char c : text) end.send(static_cast<std::uint8_t>(c));
        });
    }

    std::string texts() const
    {
        std::string all;
        for (const Heard &h : heard) all += h.text + "|";
        return all;
    }
};

// A Hayes modem in command mode with echo on: every command echoed and
// answered OK, the dial command echoed and, after `dialtime`, answered
// with `result` (which carries its own CR LF).
inline Responder::Script hayes(const std::string &result, Nanos dialtime = 3 * kSec)
{
    return [result, dialtime](const std::string &cmd) -> std::vector<Say> {
        if (cmd.starts_with("ATD")) return {{20 * kMs, cmd + "\r"}, {dialtime, result}};
        return {{20 * kMs, cmd + "\r\r\nOK\r\n"}};
    };
}

inline Responder::Script nothing()
{
    return [](const std::string &) -> std::vector<Say> { return {}; };
}

}  // namespace modemtest
