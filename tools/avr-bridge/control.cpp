// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a control line into what it asks.
#include "tools/avr-bridge/control.h"

#include "tools/avr-bridge/avr_board.h"
#include "tools/board-sim/config.h"

#include <sstream>
#include <vector>

namespace avrbridge {

bool ParseControl(const std::string& line, int boards, Control& control, std::string& error)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string w;
    while (in >> w)
        words.push_back(w);
    control = Control();
    long long n = 0;
    size_t at = 0;
    if (!words.empty() && boardsim::ParseNumber(words[0], 0, 1LL << 30, n)) {
        if (n >= boards) {
            error = "no board " + words[0] + " (boards 0 to " + std::to_string(boards - 1) + ")";
            return false;
        }
        control.board = int(n);
        at = 1;
    }
    if (at >= words.size()) {
        error = "expected adc, in, reset, pause, resume or advance";
        return false;
    }
    const std::string& verb = words[at];
    const size_t args = words.size() - at - 1;
    auto number = [&](size_t i, long long lo, long long hi, const char* what, long long& out) {
        if (boardsim::ParseNumber(words[at + 1 + i], lo, hi, out))
            return true;
        error = std::string(what) + " must be a number from " + std::to_string(lo) + " to "
            + std::to_string(hi) + ", not \"" + words[at + 1 + i] + "\"";
        return false;
    };
    auto count = [&](size_t want, const char* form) {
        if (args == want)
            return true;
        error = std::string("expected ") + form;
        return false;
    };
    long long index = 0;
    if (verb == "adc") {
        control.kind = ControlKind::Adc;
        if (!count(2, "adc CHANNEL MILLIVOLTS") || !number(0, 0, kAdcCount - 1, "channel", index)
            || !number(1, 0, kMaxMillivolts, "millivolts", control.value))
            return false;
    } else if (verb == "in") {
        control.kind = ControlKind::Input;
        if (!count(2, "in INPUT 0|1") || !number(0, 0, kInputCount - 1, "input", index)
            || !number(1, 0, 1, "level", control.value))
            return false;
    } else if (verb == "reset") {
        control.kind = ControlKind::Reset;
        if (!count(0, "reset"))
            return false;
    } else if (verb == "pause" || verb == "resume" || verb == "advance") {
        if (at != 0) {
            error = verb + " holds for every board: no board number";
            return false;
        }
        if (verb == "advance") {
            control.kind = ControlKind::Advance;
            // Up to a day at once.
            if (!count(1, "advance MS") || !number(0, 0, 86400000, "milliseconds", control.value))
                return false;
        } else {
            control.kind = verb == "pause" ? ControlKind::Pause : ControlKind::Resume;
            if (!count(0, verb.c_str()))
                return false;
        }
    } else {
        error = "unknown command \"" + verb + "\"";
        return false;
    }
    control.index = int(index);
    return true;
}

} // namespace avrbridge
