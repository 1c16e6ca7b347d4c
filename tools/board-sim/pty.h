// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's end of the line: a pseudo-terminal pair and the optional symbolic link to it.
#pragma once

#include <string>

namespace boardsim {

class PseudoTerminal
{
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool Open(std::string& error);
    int Master() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }

private:
    int m_master = -1;
    // Held open so that the client closing the port is no hang-up: the master then stays
    // readable and the client can open the port again.
    int m_slave = -1;
    std::string m_slavePath;
};

// Points path at target, replacing a symbolic link that is there but never any other file.
bool MakeLink(const std::string& path, const std::string& target, std::string& error);
// Removes path when it still points at target; a later simulator may have taken it over.
void RemoveLink(const std::string& path, const std::string& target);

} // namespace boardsim
