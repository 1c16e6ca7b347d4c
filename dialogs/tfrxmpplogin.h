// SPDX-License-Identifier: GPL-3.0-or-later
// The XMPP account dialog: user name, server, password and whether to keep the password.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrXMPPLogin : public QDialog
{
    Q_OBJECT
public:
    explicit TFrXMPPLogin(QWidget* parent = nullptr);

    QLineEdit* EdUsername;
    QLineEdit* EdServer;
    QLineEdit* EdPassword;
    QPushButton* BtnSave;
    QPushButton* BtnCancel;
    QCheckBox* ChbxSavePassword;
    // Shown while "Zapisz hasło" is ticked and no system keyring can take the password.
    QLabel* LbPasswordNote;

    void SetKeyringAvailable(bool available);

    void BtnSaveClick();
    void BtnCancelClick();

private:
    void UpdatePasswordNote();
    bool m_keyringAvailable = true;
};

// The checks of "Zastosuj" in their order; each failure shows its message. True when none failed.
bool CheckXMPPLogin(const QString& userName, const QString& server, const QString& password);
