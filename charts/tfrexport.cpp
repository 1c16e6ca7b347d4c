// SPDX-License-Identifier: GPL-3.0-or-later
// The export dialog.
#include "charts/tfrexport.h"

#include "history/csv_export.h"
#include "history/history_reader.h"
#include "layout/stored_layout.h"
#include "platform/widgets/message_box.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QSaveFile>

TFrExport::TFrExport(const QString& historyFile, const QString& setName, QWidget* parent)
    : QDialog(parent)
    , m_file(historyFile)
{
    setObjectName(QStringLiteral("FrExport"));
    setWindowTitle(QStringLiteral("Eksport CSV"));
    CbBoard = new QComboBox(this);
    CbBoard->setObjectName(QStringLiteral("CbBoard"));
    LvGauges = new QListWidget(this);
    LvGauges->setObjectName(QStringLiteral("LvGauges"));
    EdFrom = new QDateTimeEdit(this);
    EdTo = new QDateTimeEdit(this);
    for (QDateTimeEdit* edit : { EdFrom, EdTo }) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    BtnExport = new QPushButton(QStringLiteral("Eksportuj..."), this);
    BtnExport->setObjectName(QStringLiteral("BtnExport"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addButton(BtnExport, QDialogButtonBox::AcceptRole);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Płytka:"), CbBoard);
    form->addRow(QStringLiteral("Wskaźniki:"), LvGauges);
    form->addRow(QStringLiteral("Od:"), EdFrom);
    form->addRow(QStringLiteral("Do:"), EdTo);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(BtnExport, &QPushButton::clicked, this, &TFrExport::BtnExportClick);
    connect(CbBoard, &QComboBox::currentIndexChanged, this, &TFrExport::CbBoardChange);

    HistoryReader reader(m_file);
    const QStringList boards = reader.Boards();
    CbBoard->addItems(boards);
    if (boards.contains(setName))
        CbBoard->setCurrentText(setName);
    CbBoardChange();
    BtnExport->setEnabled(!boards.isEmpty());
}

// The board's gauges by the names Panels.ini gives them now, all chosen; its whole history.
void TFrExport::CbBoardChange()
{
    LvGauges->clear();
    const QString board = CbBoard->currentText();
    HistoryReader reader(m_file);
    const std::vector<HistoryGauge> recorded = reader.Gauges(board);
    QStringList bodies;
    for (const LayoutPage& page : ReadStoredLayout(board)) {
        for (const LayoutBox& box : page.boxes) {
            for (const LayoutPanel& panel : box.panels) {
                if (box.box.type == GbxGauges)
                    bodies.append(panel.bodyName);
            }
        }
    }
    for (const HistoryGauge& g : recorded) {
        if (!bodies.contains(g.body))
            bodies.append(g.body);
    }
    for (const CsvColumn& c : CsvColumns(board, bodies, recorded)) {
        auto* item = new QListWidgetItem(c.header, LvGauges);
        item->setData(Qt::UserRole, c.body);
        item->setCheckState(Qt::Checked);
    }
    const auto span = reader.Span(board);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    EdFrom->setDateTime(QDateTime::fromMSecsSinceEpoch(span ? span->first : now));
    EdTo->setDateTime(QDateTime::fromMSecsSinceEpoch((span ? span->second : now) + 1000));
}

void TFrExport::BtnExportClick()
{
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Eksport CSV"),
        QStringLiteral("historia.csv"), QStringLiteral("CSV (*.csv)"));
    if (!name.isEmpty() && ExportTo(name))
        accept();
}

bool TFrExport::ExportTo(const QString& fileName)
{
    const QString board = CbBoard->currentText();
    QStringList bodies;
    for (int i = 0; i < LvGauges->count(); ++i) {
        if (LvGauges->item(i)->checkState() == Qt::Checked)
            bodies.append(LvGauges->item(i)->data(Qt::UserRole).toString());
    }
    HistoryReader reader(m_file);
    QSaveFile out(fileName);
    if (!reader.IsOpen() || !out.open(QIODevice::WriteOnly)) {
        MessageBox(QStringLiteral("Nie można zapisać pliku ") + fileName,
            QStringLiteral("Błąd eksportu"), MbIcon::Warning);
        return false;
    }
    QProgressDialog progress(
        QStringLiteral("Eksport historii do ") + fileName, QStringLiteral("Anuluj"), 0, 100, this);
    progress.setObjectName(QStringLiteral("ExportProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    const CsvExportResult result = ExportCsv(reader, board,
        CsvColumns(board, bodies, reader.Gauges(board)), EdFrom->dateTime().toMSecsSinceEpoch(),
        EdTo->dateTime().toMSecsSinceEpoch(), out, [&progress](int percent) {
            progress.setValue(percent);
            // The window keeps painting, and polling on, while the rows are written.
            QApplication::processEvents();
            return !progress.wasCanceled();
        });
    progress.setValue(100);
    if (result.outcome == CsvExportResult::Cancelled) {
        out.cancelWriting();
        return false;
    }
    if (result.outcome == CsvExportResult::Failed || !out.commit()) {
        MessageBox(QStringLiteral("Eksport do pliku %1 nie powiódł się: %2")
                       .arg(fileName, result.error.isEmpty() ? out.errorString() : result.error),
            QStringLiteral("Błąd eksportu"), MbIcon::Warning);
        return false;
    }
    return true;
}
