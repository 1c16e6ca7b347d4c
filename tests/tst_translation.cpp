// SPDX-License-Identifier: GPL-3.0-or-later
// Qt's own texts in Polish once the start-up's translation is in: real dialogs, read back.
#include "app/translation.h"
#include "platform/widgets/message_box.h"
#include "tests/support/dialog_answer.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

class TestTranslation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void colourDialogSpeaksPolish();
    void questionHasTakAndNieOnly();
};

void TestTranslation::initTestCase()
{
    QVERIFY2(InstallQtTranslation(*qApp), "qtbase_pl.qm of qt6-translations-l10n not found");
}

void TestTranslation::colourDialogSpeaksPolish()
{
    QColorDialog dialog;
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.show();
    auto* box = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(box);
    QCOMPARE(box->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Anuluj"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Wybierz kolor"));
}

// The real box, no test hook: the question's buttons as the user sees them.
void TestTranslation::questionHasTakAndNieOnly()
{
    QStringList buttons;
    MbAnswer answer = MbAnswer::Yes;
    WithDialog(
        [&answer] {
            answer = MessageBox(QStringLiteral("Czy ufać?"), QStringLiteral("Potwierdź"),
                MbIcon::Question, MbButtons::YesNo);
        },
        [&buttons](QWidget& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            QVERIFY(box);
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            box->button(QMessageBox::No)->click();
        });
    QCOMPARE(answer, MbAnswer::No);
    buttons.sort();
    QCOMPARE(buttons, (QStringList { "Nie", "Tak" }));
}

QTEST_MAIN(TestTranslation)
#include "tst_translation.moc"
