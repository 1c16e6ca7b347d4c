// SPDX-License-Identifier: GPL-3.0-or-later
// Notices that reach a user who is not looking at the window: the desktop's notification service
// (org.freedesktop.Notifications) on the session bus.
#pragma once

#include <QString>

// As the service's "urgency" hint has them.
enum class NoticeUrgency { Low = 0, Normal = 1, Critical = 2 };

// Sent without waiting for the service. False when there is no session bus; a bus without the
// service says so in an answer nobody reads. Either way nothing is printed: a desktop without
// notices is no fault of ours.
bool ShowDesktopNotice(const QString& summary, const QString& body, NoticeUrgency urgency);
