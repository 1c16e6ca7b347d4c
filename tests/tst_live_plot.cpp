// SPDX-License-Identifier: GPL-3.0-or-later
// The live plot offscreen against the simulated board on a pseudo-terminal, its answers in
// pieces as a 9600-baud line brings them: points come with the polls, the pause holds them, the
// span is the one chosen, the levels are the gauge's, and after a restart the plot reads back
// what was recorded.
#include "charts/live_plot_view.h"
#include "charts/tfrliveplot.h"
#include "history/history_recorder.h"
#include "platform/com_port.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/popup_menu.h"
#include "platform/widgets/tpanel.h"
#include "tests/support/app_fixture.h"
#include "tests/support/history_fixture.h"
#include "tests/support/serial_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QGroupBox>
#include <QImage>
#include <QLineSeries>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using historytest::FramesShown;

namespace {

TFrLivePlot* OpenPlot(TForm1& f, QMenu* menu, QAction* item, const char* on)
{
    QWidget* control = f.findChild<QWidget*>(QLatin1String(on));
    if (!control)
        return nullptr;
    const QList<TFrLivePlot*> before = f.findChildren<TFrLivePlot*>();
    SetPopupComponent(menu, control);
    item->trigger();
    for (TFrLivePlot* plot : f.findChildren<TFrLivePlot*>()) {
        if (!before.contains(plot))
            return plot;
    }
    return nullptr;
}

}

class TestLivePlot : public QObject
{
    Q_OBJECT
private slots:
    void followsTheBoard();
};

void TestLivePlot::followsTheBoard()
{
    WorkFolder dir;
    BoardSimProcess sim;
    QVERIFY2(sim.Start({ QStringLiteral("--frozen"), QStringLiteral("--pieces"),
                 QStringLiteral("4"), QStringLiteral("--gap"), QStringLiteral("5") }),
        qPrintable(sim.Error()));
    QVERIFY(MakeDemoFolder(dir.Path(), sim.Path()));
    MessageBoxRecorder boxes;
    int recordedPoints = 0;
    {
        App app;
        TForm1& f = *app.form;
        f.SerialMode->trigger();
        QVERIFY(f.Serial->Connected());
        HistoryRecorder& recorder = *f.History();
        QVERIFY(FramesShown(recorder, 1, kSerialSafetyMs));

        TFrLivePlot* plot = OpenPlot(f, f.PlEditMenu, f.PlLivePlot, "page1_Gbx0_GAUGE0");
        QVERIFY(plot);
        QCOMPARE(plot->windowTitle(), QStringLiteral("Wykres na żywo - Temperatura / salon"));
        QCOMPARE(plot->Series.size(), size_t(1));
        QCOMPARE(plot->SpanMs(), qint64(10 * 60 * 1000));
        QVERIFY(!plot->WarningLine && !plot->AlarmLine);
        // The frames so far, from the recorder's queue: the file has had no batch yet.
        const int first = plot->Series[0]->count();
        QVERIFY(first >= 1);
        QVERIFY(FramesShown(recorder, 2, kSerialSafetyMs));
        QCOMPARE(plot->Series[0]->count(), first + 2);
        // board-sim's frozen temperature: 215 over the divider 10.
        QCOMPARE(plot->Series[0]->at(first + 1).y(), 21.5);
        QCOMPARE(
            plot->AxisTime->max().toMSecsSinceEpoch(), qint64(plot->Series[0]->at(first + 1).x()));

        // Held while paused, drawn as the pause ends.
        plot->CbxPause->click();
        const int paused = plot->Series[0]->count();
        QVERIFY(FramesShown(recorder, 2, kSerialSafetyMs));
        QCOMPARE(plot->Series[0]->count(), paused);
        plot->CbxPause->click();
        QCOMPARE(plot->Series[0]->count(), paused + 2);

        plot->CbSpan->setCurrentIndex(TFrLivePlot::Span1H);
        plot->CbSpanChange();
        QCOMPARE(plot->SpanMs(), qint64(60 * 60 * 1000));
        QVERIFY(plot->Following());
        QCOMPARE(plot->Series[0]->count(), paused + 2);

        const QString png = dir.Path() + QStringLiteral("/plot.png");
        QVERIFY(plot->SavePng(png));
        QCOMPARE(QImage(png).size(), plot->ChartView->size());
        const QString csv = dir.Path() + QStringLiteral("/plot.csv");
        QVERIFY(plot->SaveCsv(csv));
        const QList<QByteArray> lines = ReadFile(csv).split('\n');
        QCOMPARE(lines.first(),
            QByteArray("Czas,Temperatura / salon [\xc2\xb0"
                       "C]\r"));
        QCOMPARE(lines.size(), paused + 2 + 2);
        QVERIFY2(lines[1].endsWith(",21.5\r"), lines[1].constData());

        // The boiler's levels, 80 and 90 °C in the demo, as lines across the span.
        TFrLivePlot* boiler = OpenPlot(f, f.PlEditMenu, f.PlLivePlot, "page1_Gbx0_GAUGE4");
        QVERIFY(boiler && boiler->WarningLine && boiler->AlarmLine);
        QCOMPARE(boiler->WarningLine->at(0).y(), 80.0);
        QCOMPARE(boiler->AlarmLine->at(1).y(), 90.0);
        QCOMPARE(boiler->AlarmLine->at(1).x(), double(boiler->AxisTime->max().toMSecsSinceEpoch()));

        // The whole box: a line a gauge; the one without a value has no points.
        TFrLivePlot* box = OpenPlot(f, f.GbxMenu, f.GbxLivePlot, "page1_Gbx0");
        QVERIFY(box);
        QCOMPARE(box->Series.size(), size_t(6));
        QCOMPARE(box->Series[5]->count(), 0);
        QVERIFY(box->Series[2]->count() > 0);
        QCOMPARE(box->Series[2]->at(0).y(), 1013.0);
        recordedPoints = plot->Series[0]->count();
        QVERIFY2(boxes.Records().isEmpty(), qPrintable(boxes.Texts().join(u'|')));
        f.close();
    }
    // Started again, not connected: the plot is drawn from the file.
    App again;
    TFrLivePlot* plot = OpenPlot(
        *again.form, again.form->PlEditMenu, again.form->PlLivePlot, "page1_Gbx0_GAUGE0");
    // No dashboard without a connection: the panel is not there to be asked.
    QVERIFY(!plot);
    auto* replay = new TFrLivePlot(again.form->History(), sim.Path() + QStringLiteral("/C000"),
        { { QStringLiteral("page1_Gbx0_GAUGE0"), QStringLiteral("Temperatura / salon"),
            QStringLiteral("°C"), {}, {} } },
        QStringLiteral("Temperatura / salon"), again.form.get());
    QVERIFY(replay->Series[0]->count() >= recordedPoints);
    QCOMPARE(replay->Series[0]->at(0).y(), 21.5);
}

QTEST_MAIN(TestLivePlot)
#include "tst_live_plot.moc"
