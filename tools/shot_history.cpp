// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the history for the README, taken by scripts/screenshot-history.sh: the live plot
// of the demo's boiler gauge over its last hour (an earlier hour recorded first, then the real
// window following the board), and the export dialog.
// Usage: shot_history PLOT.png EXPORT.png   (run in the demo's working folder, its board answering)
#include "app/tform1.h"
#include "app/translation.h"
#include "app/window_set.h"
#include "charts/tfrexport.h"
#include "charts/tfrliveplot.h"
#include "dashboard/card.h"
#include "history/history_recorder.h"
#include "platform/com_port.h"
#include "platform/widgets/popup_menu.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <cstdio>

namespace {

// An hour of the demo board's six gauges a second, the boiler swinging about its levels.
void RecordEarlierHour(const QString& set)
{
    HistoryRecorder recorder;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int s = 3600; s > 5; --s) {
        const double phase = s / 600.0;
        const int values[6]
            = { int(215 + 15 * std::sin(phase)), int(452 - 30 * std::sin(phase / 2)), 1013,
                  int(76 + 6 * std::sin(phase * 1.5)), int(880 + 55 * std::sin(phase * 2.2)), -1 };
        uint8_t data[14] = {};
        for (int g = 0; g < 6; ++g) {
            const uint16_t word = values[g] < 0 ? 0xFFFF : uint16_t((2 << 14) | values[g]);
            data[2 + 2 * g] = uint8_t(word & 0xFF);
            data[3 + 2 * g] = uint8_t(word >> 8);
        }
        recorder.Record(set, data, 14, now - s * 1000LL);
    }
}

bool Grab(QWidget& w, const QString& file)
{
    QTest::qWait(400);
    return w.screen()->grabWindow(w.winId()).save(file);
}

}

int main(int argc, char* argv[])
{
    qputenv("KIVOTEC_NO_KEYRING", "1");
    QApplication app(argc, argv);
    InstallQtTranslation(app);
    if (argc != 3) {
        std::fprintf(stderr, "usage: shot_history PLOT.png EXPORT.png\n");
        return 2;
    }
    WindowSet windows;
    Card& card = windows.dashboard;
    TForm1& form = *windows.form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    // The port is configport.ini's; the set as the window names it.
    RecordEarlierHour(form.Serial->Port() + QStringLiteral("/C000"));
    form.SerialMode->trigger();
    QWidget* boiler = form.findChild<QWidget*>(QStringLiteral("page1_Gbx0_GAUGE4"));
    if (!boiler)
        return 1;
    // A few live frames after the recorded hour.
    QTest::qWait(3000);
    SetPopupComponent(form.PlEditMenu, boiler);
    form.PlLivePlot->trigger();
    auto* plot = form.findChild<TFrLivePlot*>();
    if (!plot)
        return 1;
    plot->ShowSpan(TFrLivePlot::Span1H);
    plot->resize(900, 480);
    if (!QTest::qWaitForWindowExposed(plot))
        return 1;
    QTest::qWait(2500);
    if (!Grab(*plot, QString::fromLocal8Bit(argv[1])))
        return 1;
    std::printf("plot=%s\n", plot->windowTitle().toUtf8().constData());
    plot->close();

    form.History()->Flush();
    TFrExport dialog(form.History()->FileName(), card.SetName, &form);
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return 1;
    if (!Grab(dialog, QString::fromLocal8Bit(argv[2])))
        return 1;
    std::printf("export=%s\n", dialog.windowTitle().toUtf8().constData());
    return 0;
}
