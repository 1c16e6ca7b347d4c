// SPDX-License-Identifier: GPL-3.0-or-later
// The port panel dialog: a port panel's name, its colours while active and its inversion.
#pragma once

#include <QDialog>

struct TPanelProp;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class TColorDialog;
class TPanel;

class TForm2 : public QDialog
{
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    QLineEdit* EdName;
    QGroupBox* GroupBox1;
    QPushButton* BtnBgColor;
    TPanel* PlBg;
    TPanel* PlFg;
    QPushButton* BtnFgColor;
    QCheckBox* CbxInvert;
    // Its Tag is the saved flag: 1 once "Zapisz" closed the dialog.
    QPushButton* BtnSave;
    // Leaves the dialog as its close button and Esc do: nothing handed back.
    QPushButton* BtnCancel;
    TColorDialog* DlBgColor;
    TColorDialog* DlFgColor;

    // What the opener does before showing the dialog: saved flag 0, fields from the settings.
    void LoadFrom(const TPanelProp& props);
    // What the opener takes back when the saved flag is set; other settings are left alone.
    void SaveTo(TPanelProp& props) const;
    bool Saved() const;

    void FormActivate();
    void CbxInvertClick();
    void BtnBgColorClick();
    void BtnFgColorClick();
    void BtnSaveClick();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
