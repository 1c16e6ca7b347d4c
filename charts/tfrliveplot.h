// SPDX-License-Identifier: GPL-3.0-or-later
// The live plot: one gauge, or every gauge of a box, over the last minutes from history, moving
// on with each frame shown; a time axis, the unit, the warning and alarm levels as lines, zoom
// and pan with the mouse, a pause, and the span (10 min, 1 h, 24 h, a range from history).
#pragma once

#include "history/recorded_frame.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class HistoryRecorder;
class QCheckBox;
class QComboBox;
class QDateTimeAxis;
class QLineSeries;
class QPushButton;
class QValueAxis;
class QChart;
class LivePlotView;

struct LivePlotGauge
{
    QString body;
    // "Name / subname".
    QString title;
    QString unit;
    // In displayed units, when the gauge has them on.
    std::optional<double> warning;
    std::optional<double> alarm;
};

class TFrLivePlot : public QDialog
{
    Q_OBJECT
public:
    enum Span { Span10Min, Span1H, Span24H, SpanChosen };

    TFrLivePlot(HistoryRecorder* recorder, QString setName, std::vector<LivePlotGauge> gauges,
        const QString& caption, QWidget* parent = nullptr);
    ~TFrLivePlot() override;

    QComboBox* CbSpan;
    QCheckBox* CbxPause;
    QPushButton* BtnSavePng;
    QPushButton* BtnSaveCsv;
    LivePlotView* ChartView;
    QChart* Chart;
    QDateTimeAxis* AxisTime;
    QValueAxis* AxisValue;
    // One a gauge, in the order given; then the warning and alarm lines when there are any.
    std::vector<QLineSeries*> Series;
    QLineSeries* WarningLine = nullptr;
    QLineSeries* AlarmLine = nullptr;

    // The last span (ending now, moving on) or a fixed range from history.
    void ShowSpan(Span span);
    void ShowRange(qint64 fromMs, qint64 toMs);
    // While paused new frames are held, and drawn once the pause ends.
    void SetPaused(bool paused);
    bool Following() const { return m_following; }
    qint64 SpanMs() const;
    // What the plot shows now.
    bool SavePng(const QString& fileName);
    bool SaveCsv(const QString& fileName);

    void CbSpanChange();
    void BtnSavePngClick();
    void BtnSaveCsvClick();
    void FrameRecorded(const RecordedFrame& frame);
    // The user zoomed or panned: the view stays where it was put.
    void ViewMoved();

private:
    void Load(qint64 fromMs, qint64 toMs);
    void Append(const RecordedFrame& frame);
    void AddPoints(const RecordedFrame& frame, double dropBefore);
    void FitValues();
    void PlaceLevels();

    QPointer<HistoryRecorder> m_recorder;
    QString m_set;
    std::vector<LivePlotGauge> m_gauges;
    Span m_span = Span10Min;
    qint64 m_fromMs = 0;
    qint64 m_toMs = 0;
    // Points of the 24-hour span are minutes: a frame in the minute of the last point replaces it.
    qint64 m_bucketMs = 0;
    bool m_following = true;
    bool m_paused = false;
    // The axes are being set by the plot itself, not moved by the user.
    bool m_settingRange = false;
    // The values' range the axis was last fitted to.
    std::pair<double, double> m_fitted { 0, 0 };
    std::vector<RecordedFrame> m_held;
};
