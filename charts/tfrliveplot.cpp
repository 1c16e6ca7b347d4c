// SPDX-License-Identifier: GPL-3.0-or-later
// The live plot window.
#include "charts/tfrliveplot.h"

#include "charts/live_plot_view.h"
#include "history/csv_export.h"
#include "history/history_reader.h"
#include "history/history_recorder.h"
#include "platform/widgets/message_box.h"

#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMap>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kSpanMs[] = { 10 * kMinuteMs, 60 * kMinuteMs, 24 * 60 * kMinuteMs };

// Spans up to an hour are drawn point by point; longer ones by minutes, which is still more
// points than the plot has pixels.
qint64 BucketFor(qint64 spanMs) { return spanMs > 60 * kMinuteMs ? kMinuteMs : 0; }

// Asks for the range to show from history.
bool ChooseRange(QWidget* parent, qint64& fromMs, qint64& toMs)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Zakres z historii"));
    auto* from = new QDateTimeEdit(QDateTime::fromMSecsSinceEpoch(fromMs), &dialog);
    auto* to = new QDateTimeEdit(QDateTime::fromMSecsSinceEpoch(toMs), &dialog);
    for (QDateTimeEdit* edit : { from, to }) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Od:"), from);
    form->addRow(QStringLiteral("Do:"), to);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted || from->dateTime() >= to->dateTime())
        return false;
    fromMs = from->dateTime().toMSecsSinceEpoch();
    toMs = to->dateTime().toMSecsSinceEpoch();
    return true;
}

}

TFrLivePlot::TFrLivePlot(HistoryRecorder* recorder, QString setName,
    std::vector<LivePlotGauge> gauges, const QString& caption, QWidget* parent)
    : QDialog(parent)
    , m_recorder(recorder)
    , m_set(std::move(setName))
    , m_gauges(std::move(gauges))
{
    setObjectName(QStringLiteral("FrLivePlot"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Wykres na żywo - ") + caption);
    resize(900, 480);

    Chart = new QChart;
    Chart->setObjectName(QStringLiteral("LivePlotChart"));
    Chart->legend()->setAlignment(Qt::AlignBottom);
    AxisTime = new QDateTimeAxis(Chart);
    AxisTime->setTitleText(QStringLiteral("Czas"));
    AxisTime->setTickCount(7);
    AxisValue = new QValueAxis(Chart);
    Chart->addAxis(AxisTime, Qt::AlignBottom);
    Chart->addAxis(AxisValue, Qt::AlignLeft);
    QStringList units;
    for (const LivePlotGauge& g : m_gauges) {
        auto* series = new QLineSeries(Chart);
        series->setName(g.unit.isEmpty() ? g.title : g.title + QStringLiteral(" [") + g.unit + ']');
        Chart->addSeries(series);
        // The theme's colour as a hairline: drawn far faster than its wide pen, and a plot is
        // redrawn at every poll.
        QPen pen = series->pen();
        pen.setWidth(1);
        series->setPen(pen);
        series->attachAxis(AxisTime);
        series->attachAxis(AxisValue);
        Series.push_back(series);
        if (!units.contains(g.unit))
            units.append(g.unit);
    }
    AxisValue->setTitleText(units.size() == 1 ? units.first() : QString());
    // The levels only mean something where one gauge is shown.
    if (m_gauges.size() == 1) {
        auto level = [this](const std::optional<double>& value, const QString& name, QColor color) {
            if (!value)
                return static_cast<QLineSeries*>(nullptr);
            auto* line = new QLineSeries(Chart);
            line->setName(name + QStringLiteral(" ") + QString::asprintf("%g", *value));
            QPen pen(color);
            pen.setStyle(Qt::DashLine);
            pen.setWidth(2);
            line->setPen(pen);
            Chart->addSeries(line);
            line->attachAxis(AxisTime);
            line->attachAxis(AxisValue);
            return line;
        };
        WarningLine
            = level(m_gauges[0].warning, QStringLiteral("ostrzeżenie"), QColor(230, 180, 0));
        AlarmLine = level(m_gauges[0].alarm, QStringLiteral("alarm"), Qt::red);
    }

    ChartView = new LivePlotView(Chart, this);
    ChartView->setObjectName(QStringLiteral("LivePlotView"));
    ChartView->OnReset = [this] { ShowSpan(m_span == SpanChosen ? Span10Min : m_span); };

    CbSpan = new QComboBox(this);
    CbSpan->setObjectName(QStringLiteral("CbSpan"));
    CbSpan->addItems({ QStringLiteral("10 min"), QStringLiteral("1 h"), QStringLiteral("24 h"),
        QStringLiteral("Zakres z historii...") });
    CbxPause = new QCheckBox(QStringLiteral("Pauza"), this);
    CbxPause->setObjectName(QStringLiteral("CbxPause"));
    BtnSavePng = new QPushButton(QStringLiteral("Zapisz PNG..."), this);
    BtnSavePng->setObjectName(QStringLiteral("BtnSavePng"));
    BtnSaveCsv = new QPushButton(QStringLiteral("Zapisz CSV..."), this);
    BtnSaveCsv->setObjectName(QStringLiteral("BtnSaveCsv"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Zakres:"), this));
    bar->addWidget(CbSpan);
    bar->addWidget(CbxPause);
    bar->addStretch();
    bar->addWidget(new QLabel(
        QStringLiteral("Kółko lub ramka: powiększenie; prawy przycisk: przesunięcie; dwuklik: "
                       "powrót"),
        this));
    bar->addWidget(BtnSavePng);
    bar->addWidget(BtnSaveCsv);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(ChartView, 1);

    connect(CbSpan, &QComboBox::activated, this, &TFrLivePlot::CbSpanChange);
    connect(CbxPause, &QCheckBox::toggled, this, &TFrLivePlot::SetPaused);
    connect(BtnSavePng, &QPushButton::clicked, this, &TFrLivePlot::BtnSavePngClick);
    connect(BtnSaveCsv, &QPushButton::clicked, this, &TFrLivePlot::BtnSaveCsvClick);
    connect(AxisTime, &QDateTimeAxis::rangeChanged, this, [this] {
        if (!m_settingRange)
            ViewMoved();
    });
    if (m_recorder)
        connect(m_recorder, &HistoryRecorder::Recorded, this, &TFrLivePlot::FrameRecorded);
    ShowSpan(Span10Min);
}

TFrLivePlot::~TFrLivePlot() = default;

qint64 TFrLivePlot::SpanMs() const { return m_toMs - m_fromMs; }

void TFrLivePlot::CbSpanChange()
{
    const int index = CbSpan->currentIndex();
    if (index != SpanChosen) {
        ShowSpan(Span(index));
        return;
    }
    qint64 from = m_fromMs;
    qint64 to = m_toMs;
    if (ChooseRange(this, from, to))
        ShowRange(from, to);
    else
        CbSpan->setCurrentIndex(m_span);
}

void TFrLivePlot::ShowSpan(Span span)
{
    if (span == SpanChosen)
        return;
    m_span = span;
    m_following = true;
    CbSpan->setCurrentIndex(span);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Load(now - kSpanMs[span], now);
}

void TFrLivePlot::ShowRange(qint64 fromMs, qint64 toMs)
{
    m_span = SpanChosen;
    m_following = false;
    CbSpan->setCurrentIndex(SpanChosen);
    Load(fromMs, toMs);
}

void TFrLivePlot::Load(qint64 fromMs, qint64 toMs)
{
    m_fromMs = fromMs;
    m_toMs = toMs;
    m_bucketMs = BucketFor(toMs - fromMs);
    const QString file = m_recorder ? m_recorder->FileName() : HistoryFileName();
    QStringList bodies;
    for (const LivePlotGauge& g : m_gauges)
        bodies.append(g.body);
    // The newest sample read from the file: frames after it are still in the recorder's queue.
    qint64 last = fromMs - 1;
    if (m_bucketMs > 0) {
        // Whole minutes of the clock, so that a new frame knows its minute's point.
        const qint64 start = fromMs / m_bucketMs * m_bucketMs;
        const auto all = ReadBucketsOfGauges(file, m_set, bodies, start, toMs, m_bucketMs);
        for (size_t i = 0; i < all.size(); ++i) {
            QList<QPointF> points;
            for (const HistoryBucket& b : all[i]) {
                points.append(QPointF(double(b.utcMs), b.mean));
                last = std::max(last, b.utcMs + m_bucketMs - 1);
            }
            Series[i]->replace(points);
        }
    } else {
        const auto all = ReadSeriesOfGauges(file, m_set, bodies, fromMs, toMs);
        for (size_t i = 0; i < all.size(); ++i) {
            QList<QPointF> points;
            for (const HistoryPoint& p : all[i]) {
                if (!std::isnan(p.value))
                    points.append(QPointF(double(p.utcMs), p.value));
                last = std::max(last, p.utcMs);
            }
            Series[i]->replace(points);
        }
    }
    if (m_recorder) {
        for (const RecordedFrame& f : m_recorder->Unwritten(m_set, last + 1)) {
            if (f.utcMs < toMs)
                AddPoints(f, -INFINITY);
        }
    }
    m_settingRange = true;
    AxisTime->setFormat(toMs - fromMs > 60 * kMinuteMs ? QStringLiteral("dd.MM HH:mm")
                                                       : QStringLiteral("HH:mm:ss"));
    AxisTime->setRange(
        QDateTime::fromMSecsSinceEpoch(fromMs), QDateTime::fromMSecsSinceEpoch(toMs));
    m_settingRange = false;
    FitValues();
    PlaceLevels();
}

void TFrLivePlot::FrameRecorded(const RecordedFrame& frame)
{
    if (frame.setName != m_set || m_span == SpanChosen)
        return;
    if (m_paused) {
        m_held.push_back(frame);
        return;
    }
    Append(frame);
}

void TFrLivePlot::Append(const RecordedFrame& frame)
{
    const qint64 span = m_toMs - m_fromMs;
    // A day on show moves on with each minute: a second is less than a pixel there.
    const bool move = m_following
        && (m_bucketMs == 0 || frame.utcMs / m_bucketMs != m_toMs / m_bucketMs
            || frame.utcMs < m_toMs);
    if (move) {
        m_toMs = std::max(m_toMs, frame.utcMs);
        m_fromMs = m_toMs - span;
    }
    // Each series is handed its points once a frame: every change of a series lays out all of
    // its points again.
    AddPoints(frame, m_following ? double(m_fromMs) : -INFINITY);
    if (!move)
        return;
    m_settingRange = true;
    AxisTime->setRange(
        QDateTime::fromMSecsSinceEpoch(m_fromMs), QDateTime::fromMSecsSinceEpoch(m_toMs));
    m_settingRange = false;
    FitValues();
    PlaceLevels();
}

void TFrLivePlot::AddPoints(const RecordedFrame& frame, double dropBefore)
{
    const double x = double(frame.utcMs);
    for (size_t i = 0; i < m_gauges.size(); ++i) {
        QLineSeries* series = Series[i];
        QList<QPointF> points;
        bool changed = false;
        for (const GaugeSample& s : frame.gauges) {
            if (s.body != m_gauges[i].body || std::isnan(s.value))
                continue;
            if (!changed)
                points = series->points();
            changed = true;
            // Within the minute of the last point: that point follows the newest value.
            if (m_bucketMs > 0 && !points.isEmpty()
                && qint64(points.last().x()) / m_bucketMs == frame.utcMs / m_bucketMs)
                points.last().setY(s.value);
            else
                points.append(QPointF(x, s.value));
        }
        // What has scrolled out of view is let go of, so a plot left open does not grow.
        if (!points.isEmpty() || series->count() > 0) {
            if (!changed)
                points = series->points();
            qsizetype old = 0;
            while (old < points.size() && points[old].x() < dropBefore)
                ++old;
            if (old > 0) {
                points.remove(0, old);
                changed = true;
            }
        }
        if (changed)
            series->replace(points);
    }
}

void TFrLivePlot::SetPaused(bool paused)
{
    if (CbxPause->isChecked() != paused)
        CbxPause->setChecked(paused);
    if (m_paused == paused)
        return;
    m_paused = paused;
    if (paused)
        return;
    const std::vector<RecordedFrame> held = std::exchange(m_held, {});
    for (const RecordedFrame& f : held)
        Append(f);
}

void TFrLivePlot::ViewMoved()
{
    m_following = false;
    m_fromMs = AxisTime->min().toMSecsSinceEpoch();
    m_toMs = AxisTime->max().toMSecsSinceEpoch();
}

void TFrLivePlot::FitValues()
{
    double low = INFINITY;
    double high = -INFINITY;
    for (QLineSeries* series : Series) {
        for (const QPointF& p : series->points()) {
            low = std::min(low, p.y());
            high = std::max(high, p.y());
        }
    }
    if (m_gauges.size() == 1) {
        for (const std::optional<double>& level : { m_gauges[0].warning, m_gauges[0].alarm }) {
            if (level) {
                low = std::min(low, *level);
                high = std::max(high, *level);
            }
        }
    }
    if (!std::isfinite(low)) {
        low = 0;
        high = 1;
    }
    const double pad = high > low ? (high - low) * 0.05 : std::max(1.0, std::abs(low) * 0.05);
    // Laying the axis out again costs more than the rest of an update: only a change does it.
    if (m_fitted == std::make_pair(low - pad, high + pad))
        return;
    m_fitted = { low - pad, high + pad };
    m_settingRange = true;
    AxisValue->setRange(low - pad, high + pad);
    // Round steps: 80, 85, 90 rather than 79.3, 83.0, 86.7.
    AxisValue->applyNiceNumbers();
    m_settingRange = false;
}

void TFrLivePlot::PlaceLevels()
{
    const double from = double(m_fromMs);
    const double to = double(m_toMs);
    if (WarningLine)
        WarningLine->replace(
            { QPointF(from, *m_gauges[0].warning), QPointF(to, *m_gauges[0].warning) });
    if (AlarmLine)
        AlarmLine->replace({ QPointF(from, *m_gauges[0].alarm), QPointF(to, *m_gauges[0].alarm) });
}

bool TFrLivePlot::SavePng(const QString& fileName)
{
    return ChartView->grab().save(fileName, "PNG");
}

// A row for every time any gauge has a point on show; a gauge without one then stays empty.
bool TFrLivePlot::SaveCsv(const QString& fileName)
{
    QMap<qint64, std::vector<double>> rows;
    for (size_t i = 0; i < Series.size(); ++i) {
        for (const QPointF& p : Series[i]->points()) {
            const qint64 t = qint64(p.x());
            if (t < m_fromMs || t > m_toMs)
                continue;
            auto& row = rows[t];
            if (row.empty())
                row.assign(Series.size(), std::nan(""));
            row[i] = p.y();
        }
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QString text = CsvField(QStringLiteral("Czas"));
    for (QLineSeries* series : Series)
        text += QLatin1Char(',') + CsvField(series->name());
    text += QStringLiteral("\r\n");
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        text += CsvTime(it.key());
        for (double v : it.value())
            text += QLatin1Char(',') + CsvValue(v);
        text += QStringLiteral("\r\n");
    }
    file.write(text.toUtf8());
    return file.commit();
}

void TFrLivePlot::BtnSavePngClick()
{
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz wykres"),
        QStringLiteral("wykres.png"), QStringLiteral("PNG (*.png)"));
    if (!name.isEmpty() && !SavePng(name))
        MessageBox(QStringLiteral("Nie można zapisać pliku ") + name, QStringLiteral("Błąd zapisu"),
            MbIcon::Warning);
}

void TFrLivePlot::BtnSaveCsvClick()
{
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz dane wykresu"),
        QStringLiteral("wykres.csv"), QStringLiteral("CSV (*.csv)"));
    if (!name.isEmpty() && !SaveCsv(name))
        MessageBox(QStringLiteral("Nie można zapisać pliku ") + name, QStringLiteral("Błąd zapisu"),
            MbIcon::Warning);
}
