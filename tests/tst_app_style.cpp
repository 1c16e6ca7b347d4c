// SPDX-License-Identifier: GPL-3.0-or-later
// The application's style: the menu bar's overflow icon is made only when it is used, and it,
// the overflowing menu bar and the main window look exactly as under Qt's own style.
#include "platform/widgets/app_style.h"
#include "tests/support/app_fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QStyleFactory>
#include <QTest>
#include <memory>

namespace {

// Whether this process has mapped any image-format plugin.
bool ImagePluginsLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

QImage Picture(QWidget& widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}

class TestAppStyle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // First: nothing in this process may have read an image before.
    void menuBarLoadsNoImagePlugin();
    void overflowIconAsQtMakesIt_data();
    void overflowIconAsQtMakesIt();
    void overflowingMenuBarLooksTheSame();
    void mainWindowLooksTheSame();

private:
    QString m_qtStyle;
};

void TestAppStyle::initTestCase() { m_qtStyle = QApplication::style()->name(); }

void TestAppStyle::menuBarLoadsNoImagePlugin()
{
    const QDir plugins(
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats"));
    if (plugins.entryList({ QStringLiteral("*.so") }, QDir::Files).isEmpty())
        QSKIP("no image-format plugins installed");
    QVERIFY(!ImagePluginsLoaded());
    QApplication::setStyle(new AppStyle);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("Połączenie"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!ImagePluginsLoaded());
    // Drawn, the icon is Qt's own, read from its file as Qt reads it.
    const QIcon icon = QApplication::style()->standardIcon(
        QStyle::SP_ToolBarHorizontalExtensionButton, nullptr, window.menuBar());
    QVERIFY(!icon.pixmap(16, 16).isNull());
    QVERIFY(ImagePluginsLoaded());
}

void TestAppStyle::overflowIconAsQtMakesIt_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QIcon::Mode>("mode");
    QTest::newRow("16, normal") << QSize(16, 16) << QIcon::Normal;
    QTest::newRow("14 x 20, normal") << QSize(14, 20) << QIcon::Normal;
    QTest::newRow("32, disabled") << QSize(32, 32) << QIcon::Disabled;
    QTest::newRow("8, active") << QSize(8, 8) << QIcon::Active;
}

void TestAppStyle::overflowIconAsQtMakesIt()
{
    QFETCH(QSize, size);
    QFETCH(QIcon::Mode, mode);
    std::unique_ptr<QStyle> qt(QStyleFactory::create(m_qtStyle));
    AppStyle style;
    const QIcon expected = qt->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    const QIcon icon = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.actualSize(size, mode), expected.actualSize(size, mode));
    QCOMPARE(icon.availableSizes(mode), expected.availableSizes(mode));
    QCOMPARE(icon.pixmap(size, mode).toImage(), expected.pixmap(size, mode).toImage());
    QCOMPARE(icon.pixmap(size, 2.0, mode).toImage(), expected.pixmap(size, 2.0, mode).toImage());
    // A copy made before the first use draws the same.
    const QIcon copy = style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
    const QIcon copied = copy;
    QCOMPARE(copied.pixmap(size, mode).toImage(), expected.pixmap(size, mode).toImage());
}

void TestAppStyle::overflowingMenuBarLooksTheSame()
{
    auto picture = [](QStyle* style) {
        QApplication::setStyle(style);
        QMainWindow window;
        for (const char* name : { "Połączenie", "Ustawienia", "Widok", "Pomoc", "Okno" })
            window.menuBar()->addMenu(QString::fromUtf8(name));
        window.setFixedSize(150, 60);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return QImage();
        return Picture(window);
    };
    const QImage expected = picture(QStyleFactory::create(m_qtStyle));
    QVERIFY(!expected.isNull());
    QCOMPARE(picture(new AppStyle), expected);
}

void TestAppStyle::mainWindowLooksTheSame()
{
    auto picture = [](QStyle* style) {
        QApplication::setStyle(style);
        WorkFolder folder;
        App app;
        app.form->show();
        if (!QTest::qWaitForWindowExposed(app.form.get()))
            return QImage();
        return Picture(*app.form);
    };
    const QImage expected = picture(QStyleFactory::create(m_qtStyle));
    QVERIFY(!expected.isNull());
    QCOMPARE(picture(new AppStyle), expected);
}

QTEST_MAIN(TestAppStyle)
#include "tst_app_style.moc"
