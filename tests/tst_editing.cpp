// Editing the dashboard from the main window: page buttons, page and panel dialogs, output clicks.
#include "tests/support/app_fixture.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTest>

class TestEditing : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pageButtons_data();
    void pageButtons();

private:
    std::unique_ptr<WorkFolder> m_dir;
};

void TestEditing::init()
{
    m_dir = std::make_unique<WorkFolder>();
    QVERIFY(m_dir->IsValid());
}

void TestEditing::cleanup() { m_dir.reset(); }

void TestEditing::pageButtons_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expected");
    QTest::newRow("+ on no page") << 0 << "BtnAddPage" << 1;
    QTest::newRow("+ on six pages") << 6 << "BtnAddPage" << 7;
    QTest::newRow("+ on seven pages does nothing") << 7 << "BtnAddPage" << 7;
    QTest::newRow("- on three pages") << 3 << "BtnSubPage" << 2;
    QTest::newRow("- on no page does nothing") << 0 << "BtnSubPage" << 0;
}

void TestEditing::pageButtons()
{
    QFETCH(int, pages);
    QFETCH(QString, button);
    QFETCH(int, expected);
    WriteFile(QStringLiteral("Cards.ini"),
        "; pages of the test board\r\n[COM1/C000]\r\nCNT=" + QByteArray::number(pages)
            + "\r\n[COM1/C000/page1]\r\nname=Kept\r\n");
    App app;
    app.dashboard.Build(app.form->PageControl2, app.form->PgEditMenu, QStringLiteral("COM1/C000"));
    auto* b = app.form->findChild<QPushButton*>(button);
    QVERIFY(b);
    QVERIFY(b->isEnabled());
    b->click();

    QCOMPARE(app.form->PageControl2->count(), expected);
    const QByteArray file = ReadFile(QStringLiteral("Cards.ini"));
    QVERIFY2(file.contains("CNT=" + QByteArray::number(expected)), file.constData());
    // A removed page keeps its settings: adding it back shows its old name.
    QVERIFY(file.contains("[COM1/C000/page1]\r\nname=Kept"));
    QVERIFY(file.startsWith("; pages of the test board"));
    if (expected >= 2)
        QCOMPARE(app.form->PageControl2->tabText(1), QStringLiteral("Kept"));
}

QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
