// SPDX-License-Identifier: GPL-3.0-or-later
// "Eksport CSV...": the board, its gauges and a time range from history into a CSV file, with a
// progress dialog that can be cancelled.
#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QDateTimeEdit;
class QListWidget;
class QPushButton;

class TFrExport : public QDialog
{
    Q_OBJECT
public:
    // The board shown first is setName when history holds it.
    TFrExport(const QString& historyFile, const QString& setName, QWidget* parent = nullptr);

    QComboBox* CbBoard;
    QListWidget* LvGauges;
    QDateTimeEdit* EdFrom;
    QDateTimeEdit* EdTo;
    QPushButton* BtnExport;

    void CbBoardChange();
    void BtnExportClick();
    // Writes the chosen board, gauges and range to fileName; false when it failed or was
    // cancelled (the file is then left as it was).
    bool ExportTo(const QString& fileName);

private:
    QString m_file;
};
