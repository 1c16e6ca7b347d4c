// SPDX-License-Identifier: GPL-3.0-or-later
// The gauge panel dialog: a gauge's names, scaling, unit, thresholds and chart commands.
#pragma once

#include <QDialog>

struct TPanelProp;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class TCSpinEdit;

class TForm3 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    QLineEdit* EdName;
    QLineEdit* EdSubname;
    // Entries "1", "10", "100", "1000"; no free text.
    QComboBox* CbDiv;
    TCSpinEdit* CsFactor;
    QLineEdit* EdUnit;
    QCheckBox* CbxWarn;
    TCSpinEdit* CSEdWarn;
    QCheckBox* CbxAlarm;
    TCSpinEdit* CSEdAlarm;
    QLineEdit* Ed1hChart;
    QLineEdit* Ed12hChart;
    // Its Tag is the saved flag: 1 once "Zapisz" closed the dialog.
    QPushButton* BtnSave;
    // Leaves the dialog as its close button and Esc do: nothing handed back.
    QPushButton* BtnCancel;

    // The CbDiv entry for a divider: its whole part's place among 1, 10, 100, 1000, else 0.
    static int DividerIndex(float divider);

    // What the opener does before showing the dialog: saved flag 0, fields from the settings.
    void LoadFrom(const TPanelProp& props);
    // What the opener takes back when the saved flag is set; other settings are left alone.
    // Reading the spin fields settles text the user left in them.
    void SaveTo(TPanelProp& props);
    bool Saved() const;

    void CbxWarnClick();
    void CbxAlarmClick();
    void BtnSaveClick();
};
