// SPDX-License-Identifier: GPL-3.0-or-later
// The HC-12 radio module at the PC's end of a radio link: it passes the PC's bytes on to the air,
// except that "HCATON" puts it into command mode, where it answers the AT commands Kivotec sends
// (channel query and change) until "HCATOFF". The same texts and answers as tools/board-sim.
#pragma once

#include <cstdint>
#include <string>

namespace avrbridge {

class Hc12Module
{
public:
    explicit Hc12Module(int channel);

    struct Result
    {
        std::string toAir; // bytes to send over the radio, in order
        std::string reply; // the module's own answer to the PC
    };
    // One byte from the PC. A byte that may begin "HCATON" or "HCATOFF" waits for the next one.
    Result Feed(uint8_t byte);

    int Channel() const { return m_channel; }
    bool InCommandMode() const { return m_commandMode; }

private:
    void Line(std::string& reply);

    int m_channel;
    bool m_commandMode = false;
    std::string m_held; // the beginning of "HCATON" or "HCATOFF"
    std::string m_line; // a command-mode line up to its line feed
};

} // namespace avrbridge
