// SPDX-License-Identifier: GPL-3.0-or-later
// The history tests' dashboard and frames.
#include "tests/support/history_fixture.h"

#include "history/history_recorder.h"
#include "tests/support/work_folder.h"

#include <QDateTime>
#include <QSignalSpy>

namespace historytest {

const QString kSet = QStringLiteral("ttyS9/C000");

// UTF-8 with a mark, as a Linux editor may write it.
void WriteLayout()
{
    WriteFile(QStringLiteral("Cards.ini"),
        "[ttyS9/C000]\r\nCNT=1\r\n[ttyS9/C000/page0]\r\nname=Pomiary\r\nGbxCnt=1\r\n"
        "GbxAddr0=1\r\nGbxType0=2\r\nGbxCaption0=Czujniki\r\n");
    WriteFile(QStringLiteral("Panels.ini"),
        "\xef\xbb\xbf[ttyS9/C000/page0_Gbx0]\r\nCNT=3\r\n"
        "page0_Gbx0_GAUGE0_name=Temperatura\r\npage0_Gbx0_GAUGE0_subname=salon\r\n"
        "page0_Gbx0_GAUGE0_unit=\xc2\xb0"
        "C\r\npage0_Gbx0_GAUGE0_div=10\r\n"
        "page0_Gbx0_GAUGE1_name=Ci\xc5\x9bnienie, \"stare\"\r\npage0_Gbx0_GAUGE1_unit=hPa\r\n"
        "page0_Gbx0_GAUGE1_factor=900\r\n"
        "page0_Gbx0_GAUGE2_name=Wilgotno\xc5\x9b\xc4\x87\r\npage0_Gbx0_GAUGE2_unit=%\r\n"
        "page0_Gbx0_GAUGE2_div=100\r\n");
}

qint64 Utc(const char* iso)
{
    return QDateTime::fromString(QLatin1String(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

// Around the spring change of Warsaw's clock (2024-03-31, 02:00 CET becomes 03:00 CEST).
std::vector<Frame> ExportFrames()
{
    return {
        { Utc("2024-03-31T00:59:57.999Z"), QByteArray::fromHex("05812c006434120000") },
        { Utc("2024-03-31T00:59:58.000Z"), QByteArray::fromHex("052c8164003412") },
        { Utc("2024-03-31T00:59:59.500Z"), QByteArray::fromHex("05d780ffff0100") },
        // Too short for the third gauge: the board gave it no word.
        { Utc("2024-03-31T01:00:00.000Z"), QByteArray::fromHex("0500000ac0") },
        { Utc("2024-03-31T01:00:01.000Z"), QByteArray::fromHex("05d78064000100") },
    };
}

void RecordAll(HistoryRecorder& recorder, const std::vector<Frame>& frames)
{
    for (const Frame& f : frames)
        recorder.Record(kSet, reinterpret_cast<const uint8_t*>(f.data.constData()),
            int(f.data.size()), f.utcMs);
}

bool FramesShown(HistoryRecorder& recorder, int frames, int timeoutMs)
{
    QSignalSpy shown(&recorder, &HistoryRecorder::Recorded);
    while (shown.size() < frames) {
        if (!shown.wait(timeoutMs))
            return false;
    }
    return true;
}

qint64 ExportFrom() { return Utc("2024-03-31T00:59:58.000Z"); }

qint64 ExportTo() { return Utc("2024-03-31T01:00:01.000Z"); }

}
