// SPDX-License-Identifier: GPL-3.0-or-later
// The XMPP account dialog: user name, server, password and whether to keep the password.
#include "dialogs/tfrxmpplogin.h"

#include "platform/widgets/message_box.h"
#include "platform/widgets/tag.h"
#include "xmpp/xmpp_settings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

static const QString kCaption = QStringLiteral("Nieprawidłowe dane");
static constexpr int kButtonsTop = 196;
static constexpr int kNoteTop = 168;
static constexpr int kNoteWidth = 268;

static void Refuse(const QString& text)
{
    MessageBox(text, kCaption, MbIcon::Warning, MbButtons::Ok);
}

bool CheckXMPPLogin(const QString& userName, const QString& server, const QString& password)
{
    bool ok = true;
    if (userName.size() < 3) {
        Refuse(
            QStringLiteral("Wartość w polu \"Nazwa użytkownika\" musi zawierać minimum 3 znaki."));
        ok = false;
    }
    if (server.size() < 4) {
        Refuse(QStringLiteral("Wartość w polu \"Serwer XMPP\" musi zawierać minimum 4 znaki."));
        ok = false;
    }
    if (!ServerAddressValid(server)) {
        Refuse(QStringLiteral("Wartość w polu \"Serwer XMPP\" jest nieprawidłowa."));
        return false;
    }
    if (password.size() < 3) {
        Refuse(QStringLiteral("Wartość w polu \"Hasło\" musi zawierać minimum 3 znaki."));
        ok = false;
    }
    return ok;
}

TFrXMPPLogin::TFrXMPPLogin(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrXMPPLogin"));
    setWindowTitle(QStringLiteral("XMPP - Logowanie"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(300, kButtonsTop + 36);

    auto label = [this](const QString& text, int top) {
        auto* l = new QLabel(text, this);
        l->setGeometry(16, top, 268, 16);
        return l;
    };
    auto edit = [this](const char* name, int top) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(16, top, 268, 22);
        return e;
    };

    // Created in the order the checks run.
    label(QStringLiteral("Nazwa użytkownika:"), 10);
    EdUsername = edit("EdUsername", 28);
    label(QStringLiteral("Serwer XMPP:"), 56);
    EdServer = edit("EdServer", 74);
    label(QStringLiteral("Hasło:"), 102);
    EdPassword = edit("EdPassword", 120);
    EdPassword->setEchoMode(QLineEdit::Password);

    // Tab follows the order of creation: the check box comes after the password, before the
    // buttons.
    ChbxSavePassword = new QCheckBox(QStringLiteral("Zapisz hasło"), this);
    ChbxSavePassword->setObjectName(QStringLiteral("ChbxSavePassword"));
    ChbxSavePassword->setGeometry(16, 148, 268, 18);

    BtnSave = new QPushButton(QStringLiteral("Zastosuj"), this);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnSave->setGeometry(128, kButtonsTop, 75, 25);
    BtnSave->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(209, kButtonsTop, 75, 25);

    LbPasswordNote = new QLabel(this);
    LbPasswordNote->setObjectName(QStringLiteral("LbPasswordNote"));
    LbPasswordNote->setWordWrap(true);
    LbPasswordNote->setStyleSheet(QStringLiteral("color: #A00000;"));
    LbPasswordNote->setText(QStringLiteral(
        "Brak systemowego magazynu haseł: hasło zostanie zapisane w pliku Konfiguracja.ini "
        "jedynie zaciemnione, nie zaszyfrowane."));
    LbPasswordNote->hide();

    connect(BtnSave, &QPushButton::clicked, this, &TFrXMPPLogin::BtnSaveClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFrXMPPLogin::BtnCancelClick);
    connect(ChbxSavePassword, &QCheckBox::toggled, this, &TFrXMPPLogin::UpdatePasswordNote);
}

void TFrXMPPLogin::SetKeyringAvailable(bool available)
{
    m_keyringAvailable = available;
    UpdatePasswordNote();
}

// The note takes the lines it needs under the check box; the buttons and the dialog's bottom
// move down by as much, and back when the note goes.
void TFrXMPPLogin::UpdatePasswordNote()
{
    const bool shown = !m_keyringAvailable && ChbxSavePassword->isChecked();
    int buttonsTop = kButtonsTop;
    if (shown) {
        const int height = LbPasswordNote->heightForWidth(kNoteWidth);
        LbPasswordNote->setGeometry(16, kNoteTop, kNoteWidth, height);
        buttonsTop = std::max(kButtonsTop, kNoteTop + height + 6);
    }
    LbPasswordNote->setVisible(shown);
    BtnSave->move(BtnSave->x(), buttonsTop);
    BtnCancel->move(BtnCancel->x(), buttonsTop);
    setFixedSize(300, buttonsTop + 36);
}

void TFrXMPPLogin::BtnSaveClick()
{
    if (!CheckXMPPLogin(EdUsername->text(), EdServer->text(), EdPassword->text()))
        return;
    setTag(this, 1);
    accept();
}

void TFrXMPPLogin::BtnCancelClick() { reject(); }
