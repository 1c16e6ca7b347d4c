// SPDX-License-Identifier: GPL-3.0-or-later
// One state frame as history keeps it: when, which board, the frame's bytes, and each gauge's
// raw word and value as its panel shows it.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

struct GaugeSample
{
    // The panel's body name, its key in Panels.ini ("page1_Gbx0_GAUGE2").
    QString body;
    uint16_t raw = 0;
    // As the panel shows it (the raw value with the factor, over the divider); NaN for the word
    // 0xFFFF, a gauge without a value.
    double value = std::nan("");
};

struct RecordedFrame
{
    // The dashboard's set: port and channel ("ttyUSB0/C000"), or the agent's full JID.
    QString setName;
    qint64 utcMs = 0;
    // The frame's data bytes, port bytes among them.
    QByteArray data;
    // The gauges the frame reaches; one past its end is not sampled (the board gave no word).
    std::vector<GaugeSample> gauges;
};

Q_DECLARE_METATYPE(RecordedFrame)

// The gauges of a stored dashboard as a frame feeds them.
struct RecordedGauge
{
    QString body;
    // The first byte of its word in the frame.
    int offset = 0;
    int factor = 0;
    float divider = 1;
    // "Name / subname", for an export's header when Panels.ini no longer has the gauge.
    QString name;
    QString unit;
};

// The gauges of one set as the files were when a frame was shown; shared by every frame shown
// with the same files.
struct RecordedLayout
{
    QString setName;
    std::vector<RecordedGauge> gauges;
};

// A frame as the poll path hands it over: its bytes and the layout to read them with. Decoding
// waits for the writer, or for whoever asks for the frames not yet written.
struct ShownFrame
{
    std::shared_ptr<const RecordedLayout> layout;
    qint64 utcMs = 0;
    uint8_t size = 0;
    std::array<uint8_t, 32> data {};
};

// The displayed value of a raw word with a gauge's settings, as the panel computes it.
double GaugeShownValue(uint16_t raw, int factor, float divider);
// The frame with its gauges' samples.
RecordedFrame DecodeFrame(const ShownFrame& frame);
