// SPDX-License-Identifier: GPL-3.0-or-later
// Which set of Cards.ini and Panels.ini holds a client's dashboard for an agent.
#pragma once

#include <QString>

class IniReading;

// The set named by the agent's full JID, as the files have always had it, when Cards.ini holds
// it; otherwise the one of AgentStableSet (when the resource gives one), which outlives the
// serving PC's name: a dashboard fetched from the agent is stored there.
QString AgentSetName(const QString& agentJid, const IniReading& cards);
// The agent's bare JID, its board's port and its channel, from a server's resource
// "Serwer/[PC/]PORT/CHANNEL": "alice@example.org/ttyUSB0/C001". Empty for any other resource, or
// a port or channel that could not be part of a section name.
QString AgentStableSet(const QString& agentJid);
// Cards.ini has the set: its section with the page count.
bool SetStored(const IniReading& cards, const QString& setName);
// A name that can head the sections of a set in an INI file: no control character, no "]".
bool SetNameUsable(const QString& setName);
