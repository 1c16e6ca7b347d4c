// SPDX-License-Identifier: GPL-3.0-or-later
// A set's dashboard as one text, for a server to hand to a client, and the strict reading of such
// a text, which may come from anyone: the sections of Cards.ini and Panels.ini with the set's
// name replaced by kLayoutTextSet, the keys as the files hold them.
#pragma once

#include "layout/stored_layout.h"

#include <QString>
#include <QtGlobal>
#include <vector>

// What stands for the set in the text's section names.
inline constexpr char16_t kLayoutTextSet[] = u"pulpit";

// The longest text taken, in UTF-8: seven pages of six gauges named as the demo's are about
// 16 KiB, and it must fit one XMPP message, escaped, with room to spare (a server takes 256 KiB).
constexpr qsizetype kMaxLayoutTextBytes = 64 * 1024;
// The longest text a page, box or panel may carry (a name, a unit, a chart command).
constexpr int kMaxLayoutText = 256;
// What the factor and the thresholds may be: the gauge dialog's range.
constexpr int kMaxGaugeNumber = 1000;

// Lines: the set's section, then for each page its section and its boxes' sections.
QString LayoutText(const std::vector<LayoutPage>& pages);

struct LayoutTextReading
{
    // The pages as the window would build them from the same sections.
    std::vector<LayoutPage> pages;
    // Empty when the text was taken; otherwise why not, in Polish, for the user.
    QString error;
};

// Only what the files may hold and the window can show: the sections of one set (at most
// kMaxPages pages of at most two boxes, a gauge box alone on its page), only the keys the layout
// reads, each once, every number within its dialog's range, texts of at most kMaxLayoutText
// characters and no control character anywhere. Anything else refuses the whole text.
LayoutTextReading ReadLayoutText(const QString& text);
