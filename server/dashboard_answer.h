// SPDX-License-Identifier: GPL-3.0-or-later
// The server's answer to a client's dashboard request (DashboardRequestText), and the client's
// reading of whatever comes back to it.
#pragma once

#include "layout/stored_layout.h"

#include <QString>
#include <vector>

// The answer for the set's stored pages: the first line "Kivotec: pulpit" and LayoutText; for a
// set without pages, or one too large for a message, a line in words starting "Kivotec: ".
QString DashboardAnswer(const std::vector<LayoutPage>& pages, const QString& setName);

enum class DashboardAnswerKind {
    // A dashboard, read and within every limit: pages holds it.
    Layout,
    // The server has no dashboard stored for its board.
    NoDashboard,
    // A dashboard that is refused: error says why.
    Refused,
    // Something else (the help of a server that does not know the request, words): text holds
    // its first line, safe to show.
    Other,
};

struct DashboardAnswerReading
{
    DashboardAnswerKind kind = DashboardAnswerKind::Other;
    std::vector<LayoutPage> pages;
    QString error;
    QString text;
};

DashboardAnswerReading ReadDashboardAnswer(const QString& body);
// A body that may be the answer to the request: a server's words. Anything else from the agent
// (a late frame, its reply to the roster window's probe) answers something else.
bool MayAnswerDashboardRequest(const QString& body);

// A line of text from outside made fit to show in a label or a box: its first line, control
// characters as blanks, at most maxChars characters (cut with "…").
QString ShownWords(const QString& text, int maxChars = 200);
