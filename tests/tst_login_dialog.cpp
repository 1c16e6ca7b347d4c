// SPDX-License-Identifier: GPL-3.0-or-later
// The XMPP account dialog's checks: messages in order, and the result only when all pass.
#include "dialogs/tfrxmpplogin.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/tag.h"
#include "tests/support/dialog_answer.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {
const QString kUserShort
    = QStringLiteral("Wartość w polu \"Nazwa użytkownika\" musi zawierać minimum 3 znaki.");
const QString kServerShort
    = QStringLiteral("Wartość w polu \"Serwer XMPP\" musi zawierać minimum 4 znaki.");
const QString kServerForm = QStringLiteral("Wartość w polu \"Serwer XMPP\" jest nieprawidłowa.");
const QString kPasswordShort
    = QStringLiteral("Wartość w polu \"Hasło\" musi zawierać minimum 3 znaki.");
}

class TestLoginDialog : public QObject
{
    Q_OBJECT
private slots:
    void checks_data();
    void checks();
    void cancelKeepsResult();
    void controlsAndCaptions();
    void keyringNote();
    void tabOrder();
};

void TestLoginDialog::checks_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("all at their minimum") << "abc"
                                          << "a.bc"
                                          << "xyz" << QStringList();
    QTest::newRow("typical") << "jan"
                             << "jabber.example.org"
                             << "tajne" << QStringList();
    QTest::newRow("short user and password, user first")
        << "ab"
        << "example.org"
        << "12" << QStringList { kUserShort, kPasswordShort };
    QTest::newRow("no dot ends before password") << "jan"
                                                 << "jabber"
                                                 << "1" << QStringList { kServerForm };
    QTest::newRow("localhost") << "jan"
                               << "localhost"
                               << "1" << QStringList { kPasswordShort };
    QTest::newRow("localhost with port") << "jan"
                                         << "LocalHost:5299"
                                         << "tajne" << QStringList();
    QTest::newRow("name with port") << "jan"
                                    << "jabber.example.org:5223"
                                    << "tajne" << QStringList();
    QTest::newRow("IPv4 address with port") << "jan"
                                            << "127.0.0.1:5222"
                                            << "tajne" << QStringList();
    QTest::newRow("IPv6 address in brackets with port") << "jan"
                                                        << "[::1]:5299"
                                                        << "tajne" << QStringList();
    QTest::newRow("bare IPv6 address") << "jan"
                                       << "fe80::1"
                                       << "tajne" << QStringList();
    QTest::newRow("a number is no address") << "jan"
                                            << "1234"
                                            << "tajne" << QStringList { kServerForm };
    QTest::newRow("port 0") << "jan"
                            << "example.org:0"
                            << "tajne" << QStringList { kServerForm };
    QTest::newRow("port too large") << "jan"
                                    << "example.org:65536"
                                    << "tajne" << QStringList { kServerForm };
    QTest::newRow("empty port") << "jan"
                                << "example.org:"
                                << "tajne" << QStringList { kServerForm };
    QTest::newRow("port not a number") << "jan"
                                       << "example.org:xmpp"
                                       << "tajne" << QStringList { kServerForm };
    QTest::newRow("no host before port") << "jan"
                                         << ":5222"
                                         << "tajne" << QStringList { kServerForm };
    QTest::newRow("name without dot, with port") << "jan"
                                                 << "jabber:5222"
                                                 << "tajne" << QStringList { kServerForm };
    QTest::newRow("two chars with dot at end")
        << "jan"
        << "a."
        << "tajne" << QStringList { kServerShort, kServerForm };
    QTest::newRow("one letter after the only dot") << "jan"
                                                   << "host.p"
                                                   << "tajne" << QStringList { kServerForm };
    QTest::newRow("leading dot") << "jan"
                                 << ".example.org"
                                 << "tajne" << QStringList { kServerForm };
    QTest::newRow("double dot") << "jan"
                                << "example..org"
                                << "tajne" << QStringList { kServerForm };
    QTest::newRow("blanks count, nothing trimmed") << "   "
                                                   << "a.bc"
                                                   << "   " << QStringList();
    QTest::newRow("everything wrong")
        << ""
        << ""
        << "" << QStringList { kUserShort, kServerShort, kServerForm };
    QTest::newRow("polish letters count as one each")
        << QString::fromUtf8("łó") << QString::fromUtf8("żó.łę") << QString::fromUtf8("ąę")
        << QStringList { kUserShort, kPasswordShort };
}

void TestLoginDialog::checks()
{
    QFETCH(QString, user);
    QFETCH(QString, server);
    QFETCH(QString, password);
    QFETCH(QStringList, messages);

    TFrXMPPLogin dlg;
    MessageBoxRecorder boxes;
    dlg.EdUsername->setText(user);
    dlg.EdServer->setText(server);
    dlg.EdPassword->setText(password);
    setTag(&dlg, 0);
    WithDialog([&] { dlg.exec(); },
        [&](QWidget&) {
            dlg.BtnSave->click();
            // Refused entries keep the dialog open with the text as typed.
            if (dlg.isVisible()) {
                QCOMPARE(dlg.EdServer->text(), server);
                dlg.BtnCancel->click();
            }
        });

    QCOMPARE(boxes.Texts(), messages);
    for (const MessageBoxRecord& r : boxes.Records()) {
        QCOMPARE(r.caption, QStringLiteral("Nieprawidłowe dane"));
        QCOMPARE(r.icon, MbIcon::Warning);
        QCOMPARE(r.buttons, MbButtons::Ok);
    }
    QCOMPARE(tagOf(&dlg), messages.isEmpty() ? 1 : 0);
}

void TestLoginDialog::cancelKeepsResult()
{
    TFrXMPPLogin dlg;
    MessageBoxRecorder boxes;
    setTag(&dlg, 0);
    WithDialog([&] { dlg.exec(); },
        [&](QWidget&) {
            dlg.EdUsername->setText(QStringLiteral("jan"));
            dlg.EdServer->setText(QStringLiteral("example.org"));
            dlg.EdPassword->setText(QStringLiteral("tajne"));
            dlg.ChbxSavePassword->setChecked(true);
            dlg.BtnCancel->click();
        });
    QCOMPARE(tagOf(&dlg), 0);
    QVERIFY(boxes.Records().isEmpty());
}

void TestLoginDialog::controlsAndCaptions()
{
    TFrXMPPLogin dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("XMPP - Logowanie"));
    QCOMPARE(dlg.EdPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(dlg.BtnSave->text(), QStringLiteral("Zastosuj"));
    QCOMPARE(dlg.BtnCancel->text(), QStringLiteral("Anuluj"));
    QCOMPARE(dlg.ChbxSavePassword->text(), QStringLiteral("Zapisz hasło"));
    for (const char* name :
        { "EdUsername", "EdServer", "EdPassword", "BtnSave", "BtnCancel", "ChbxSavePassword" })
        QVERIFY2(dlg.findChild<QWidget*>(QLatin1String(name)), name);
    // The fields are created in the order of their checks.
    const QList<QLineEdit*> edits = dlg.findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(edits.size(), 3);
    QCOMPARE(edits[0]->objectName(), QStringLiteral("EdUsername"));
    QCOMPARE(edits[1]->objectName(), QStringLiteral("EdServer"));
    QCOMPARE(edits[2]->objectName(), QStringLiteral("EdPassword"));
}

void TestLoginDialog::keyringNote()
{
    TFrXMPPLogin dlg;
    dlg.show();
    const QSize plain = dlg.size();
    dlg.SetKeyringAvailable(false);
    QVERIFY(!dlg.LbPasswordNote->isVisible());
    dlg.ChbxSavePassword->setChecked(true);
    QVERIFY(dlg.LbPasswordNote->isVisible());
    QVERIFY(dlg.LbPasswordNote->text().contains(QStringLiteral("nie zaszyfrowane")));

    // Every line of the note fits, below the check box, above the buttons, inside the dialog.
    const QLabel* note = dlg.LbPasswordNote;
    QVERIFY(note->height() >= note->heightForWidth(note->width()));
    QVERIFY(note->height() >= 2 * note->fontMetrics().height());
    QVERIFY(note->geometry().top() >= dlg.ChbxSavePassword->geometry().bottom());
    QVERIFY(note->geometry().bottom() < dlg.BtnSave->geometry().top());
    QVERIFY(dlg.rect().contains(dlg.BtnSave->geometry()));
    QVERIFY(dlg.rect().contains(dlg.BtnCancel->geometry()));
    QCOMPARE(dlg.width(), plain.width());

    dlg.SetKeyringAvailable(true);
    QVERIFY(!dlg.LbPasswordNote->isVisible());
    QCOMPARE(dlg.size(), plain);
}

// Typing the account in and pressing Tab from field to field reaches the check box before the
// buttons: a Space meant for it must not press "Zastosuj".
void TestLoginDialog::tabOrder()
{
    TFrXMPPLogin dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    dlg.activateWindow();
    dlg.EdUsername->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), dlg.EdUsername);
    const QStringList expected { "EdServer", "EdPassword", "ChbxSavePassword", "BtnSave",
        "BtnCancel", "EdUsername" };
    QStringList reached;
    for (int i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(reached, expected);
    QTest::keyClick(dlg.ChbxSavePassword, Qt::Key_Space);
    QVERIFY(dlg.ChbxSavePassword->isChecked());
    QVERIFY(dlg.isVisible());
}

QTEST_MAIN(TestLoginDialog)
#include "tst_login_dialog.moc"
