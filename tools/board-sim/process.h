// SPDX-License-Identifier: GPL-3.0-or-later
// What the simulated boards' programs (board-sim, avr-bridge) share as processes: options in the
// GNU form, the signals that stop them, and ending with the process that started them.
#pragma once

#include <csignal>
#include <string>

namespace boardsim {

// Reads the command line a word at a time: "--name value", "--name=value", or a plain word. Each
// taking function says what went wrong in error.
class OptionReader
{
public:
    OptionReader(int argc, char** argv);
    // Moves to the next word; false after the last.
    bool Next();
    // The option's name (before any "="), or the plain word.
    const std::string& Name() const { return m_name; }
    bool IsOption() const { return m_name.rfind("--", 0) == 0; }
    // The option's value: after its "=", or the word after it.
    bool Value(std::string& out);
    bool Number(int& out, long long lo, long long hi);
    // An option without a value.
    bool Flag(bool& out);
    bool Unknown();
    const std::string& Error() const { return m_error; }

private:
    int m_argc;
    char** m_argv;
    int m_next = 1;
    std::string m_name;
    std::string m_value;
    bool m_hasValue = false;
    std::string m_error;
};

// SIGTERM, SIGINT and SIGHUP set StopRequested. They stay blocked but for the mask returned, to
// wait with (ppoll), so that a stop is seen between two steps of work and the program always
// tidies up. SIGPIPE is ignored.
sigset_t CatchStopSignals();
bool StopRequested();
// SIGTERM once the parent process ends (Linux); a stop at once when it has ended already.
void EndWithParent();

} // namespace boardsim
