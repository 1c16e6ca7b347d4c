// One state frame as history keeps it: when, which board, the frame's bytes, and each gauge's
// raw word and value as its panel shows it.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <cmath>
#include <cstdint>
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

// The displayed value of a raw word with a gauge's settings, as the panel computes it.
double GaugeShownValue(uint16_t raw, int factor, float divider);
