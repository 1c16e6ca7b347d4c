// SPDX-License-Identifier: GPL-3.0-or-later
// What the stored dashboard makes of a frame for history: its gauges' samples. The layout of a
// set is worked out again only when Cards.ini or Panels.ini has changed.
#pragma once

#include "history/recorded_frame.h"
#include "platform/ini_file.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

std::vector<RecordedGauge> RecordedGauges(
    const IniReading& cards, const IniReading& panels, const QString& setName);

class FrameDecoder
{
public:
    // The gauges of setName as the files are now; the last answer while they are unchanged.
    const std::vector<RecordedGauge>& Gauges(const QString& setName)
    {
        return Layout(setName)->gauges;
    }
    const std::shared_ptr<const RecordedLayout>& Layout(const QString& setName);
    // The same from readings of the two files already taken (the dashboard's own, for the frame
    // it shows): no look at the files.
    const std::shared_ptr<const RecordedLayout>& Layout(
        const QString& setName, const IniReading& cards, const IniReading& panels);
    RecordedFrame Decode(const QString& setName, qint64 utcMs, const uint8_t* data, int n);
    // True once after the layout was read anew (its names and units are worth storing).
    bool TakeLayoutChanged();
    // The gauges as last read, without looking at the files.
    const std::vector<RecordedGauge>& LastGauges() const { return m_layout->gauges; }

private:
    std::optional<IniReading> m_cards;
    std::optional<IniReading> m_panels;
    std::shared_ptr<const RecordedLayout> m_layout = std::make_shared<const RecordedLayout>();
    bool m_changed = false;
};
