// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmark of one dashboard update (Card::ShowState) on the largest dashboard, over Cards.ini
// and Panels.ini files that also hold 100 other sets, beside one plain read of each file.
// Usage: bench_dashboard [updates]   (runs on the offscreen platform by default)
#include "app/tform1.h"
#include "app/window_set.h"
#include "dashboard/card.h"
#include "tools/bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void AppendPortSet(QByteArray& cards, QByteArray& panels, const QByteArray& set, int pages = 7)
{
    cards += "[" + set + "]\r\nCNT=" + QByteArray::number(pages) + "\r\n";
    for (int j = 0; j < pages; ++j) {
        const QByteArray page = "page" + QByteArray::number(j);
        cards += "[" + set + "/" + page + "]\r\nname=Porty " + QByteArray::number(j)
            + "\r\nGbxCnt=2\r\n";
        for (int k = 0; k < 2; ++k) {
            const QByteArray n = QByteArray::number(k);
            cards += "GbxAddr" + n + "=" + QByteArray::number(2 * j + k) + "\r\nGbxType" + n + "="
                + n + "\r\nGbxCaption" + n + "=Skrzynka " + n + "\r\n";
            const QByteArray box = page + "_Gbx" + n;
            panels += "[" + set + "/" + box + "]\r\nCNT=8\r\n";
            for (int p = 0; p < 8; ++p) {
                const QByteArray body = box + (k == 0 ? "_IN" : "_OUT") + QByteArray::number(p);
                panels += body + "_name=Port " + QByteArray::number(p) + "\r\n" + body
                    + "_bg_color=65280\r\n" + body + "_fg_color=4999754\r\n" + body
                    + "_invert=" + QByteArray::number(p % 2) + "\r\n";
            }
        }
    }
}

void AppendGaugeSet(QByteArray& cards, QByteArray& panels, const QByteArray& set)
{
    cards += "[" + set + "]\r\nCNT=7\r\n";
    for (int j = 0; j < 7; ++j) {
        const QByteArray page = "page" + QByteArray::number(j);
        cards += "[" + set + "/" + page + "]\r\nname=Pomiary " + QByteArray::number(j)
            + "\r\nGbxCnt=1\r\nGbxAddr0=" + QByteArray::number(j * 2)
            + "\r\nGbxType0=2\r\nGbxCaption0=Czujniki\r\n";
        const QByteArray box = page + "_Gbx0";
        panels += "[" + set + "/" + box + "]\r\nCNT=6\r\n";
        for (int p = 0; p < 6; ++p) {
            const QByteArray body = box + "_GAUGE" + QByteArray::number(p);
            panels += body + "_name=Temperatura\r\n" + body + "_subname=hala "
                + QByteArray::number(p) + "\r\n" + body + "_unit=C\r\n" + body + "_div=10\r\n"
                + body + "_factor=-5\r\n" + body + "_warn_val=30\r\n" + body + "_alarm_val=40\r\n"
                + body + "_warn_enb=1\r\n" + body + "_alarm_enb=1\r\n" + body
                + "_cmd1hchart=at+log1h?\r\n" + body + "_cmd12hchart=at+log12h?\r\n";
        }
    }
}

void Write(const QString& name, const QByteArray& bytes)
{
    if (!bench::Write(name, bytes))
        qFatal("cannot write %s", qPrintable(name));
}

double PlainReadMs()
{
    std::vector<double> runs;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        for (const char* name : { "Cards.ini", "Panels.ini" }) {
            QFile f { QString::fromLatin1(name) };
            if (!f.open(QIODevice::ReadOnly))
                qFatal("cannot read %s", name);
            volatile qsizetype size = f.readAll().size();
            (void)size;
        }
        runs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return bench::Median(runs);
}

// Random frames change most panels at every update; a repeated frame changes none, which
// leaves the cost of finding out that nothing changed.
double UpdateMs(Card& card, int updates, bool repeated = false)
{
    std::vector<double> runs;
    std::array<uint8_t, 30> frame {};
    for (int i = 0; i < updates; ++i) {
        for (uint8_t& b : frame) {
            if (!repeated || i == 0)
                b = uint8_t(QRandomGenerator::global()->bounded(256));
        }
        QElapsedTimer t;
        t.start();
        card.ShowState(frame.data(), int(frame.size()));
        runs.push_back(double(t.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    return bench::Median(runs);
}

}

int main(int argc, char* argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("KIVOTEC_NO_KEYRING", "1");
    QApplication app(argc, argv);
    const int updates = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QByteArray cards, panels;
    for (int i = 0; i < 100; ++i) {
        const QByteArray other = "COM" + QByteArray::number(i + 10) + "/C" + QByteArray::number(i);
        if (i % 2)
            AppendPortSet(cards, panels, other);
        else
            AppendGaugeSet(cards, panels, other);
    }
    AppendPortSet(cards, panels, "COM1/C000");
    AppendPortSet(cards, panels, "COM3/C000", 1);
    AppendGaugeSet(cards, panels, "COM2/C000");
    Write(QStringLiteral("Cards.ini"), cards);
    Write(QStringLiteral("Panels.ini"), panels);

    // A file changed in the last two seconds has its content compared on every read, since its
    // time stamp cannot yet tell a later edit apart; a user's files are older than that.
    QThread::sleep(3);

    WindowSet windows;
    Card& card = windows.dashboard;
    TForm1& form = *windows.form;
    form.show();

    const double plain = PlainReadMs();
    std::printf("files: Cards.ini %lld bytes, Panels.ini %lld bytes\n",
        static_cast<long long>(cards.size()), static_cast<long long>(panels.size()));
    std::printf("one plain read of both files: %.3f ms (median of 50)\n", plain);
    struct Case
    {
        const char* set;
        const char* what;
        int panels;
        bool repeated;
    };
    for (const Case c : { Case { "COM1/C000", "7 pages x 2 port boxes x 8 panels", 112, false },
             Case { "COM2/C000", "7 pages x 1 gauge box x 6 gauges", 42, false },
             Case { "COM1/C000", "7 pages x 2 port boxes x 8 panels, frame repeated", 112, true },
             Case { "COM3/C000", "1 page x 2 port boxes x 8 panels, frame repeated", 16, true },
             Case { "COM2/C000", "7 pages x 1 gauge box x 6 gauges, frame repeated", 42, true } }) {
        card.Clear();
        card.Build(form.PageControl2, form.PgEditMenu, QLatin1String(c.set));
        const double ms = UpdateMs(card, updates, c.repeated);
        std::printf("%s: Card::ShowState median %.3f ms over %d updates (%.2f us a panel), "
                    "%.2f x the plain read\n",
            c.what, ms, updates, ms * 1000 / c.panels, ms / plain);
    }

    // Within two seconds of a save the stamps cannot vouch for a file, and every read compares
    // its bytes: the cost of the updates right after the user saved a dialog.
    card.Clear();
    card.Build(form.PageControl2, form.PgEditMenu, QStringLiteral("COM1/C000"));
    Write(QStringLiteral("Panels.ini"), panels);
    Write(QStringLiteral("Cards.ini"), cards);
    const double fresh = UpdateMs(card, 20);
    std::printf("ports, in the two seconds after a save: Card::ShowState median %.3f ms over 20 "
                "updates\n",
        fresh);
    return 0;
}
