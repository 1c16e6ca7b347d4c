// SPDX-License-Identifier: GPL-3.0-or-later
// The compiled-in pictures: each is found by its name, is a 16 x 16 picture with a see-through
// background, and no two are the same picture.
#include "resources/resources.h"

#include <QImage>
#include <QList>
#include <QStringList>
#include <QTest>

namespace {

const QStringList kNames = { QStringLiteral("TREND_0"), QStringLiteral("TREND_1"),
    QStringLiteral("TREND_2"), QStringLiteral("CHART1H"), QStringLiteral("CHART12H") };

QImage Argb(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The row holding the most opaque pixels: an arrow's head is wider than its shaft.
int WidestRow(const QImage& image)
{
    int best = -1;
    int bestCount = -1;
    for (int y = 0; y < image.height(); ++y) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 255)
                ++count;
        }
        if (count > bestCount) {
            bestCount = count;
            best = y;
        }
    }
    return best;
}

} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void loadsEachPicture_data();
    void loadsEachPicture();
    void picturesAreAllDifferent();
    void arrowsPointTheirWay();
    void unknownNameGivesNullPixmap_data();
    void unknownNameGivesNullPixmap();
};

void TestResources::loadsEachPicture_data()
{
    QTest::addColumn<QString>("name");
    for (const QString& name : kNames)
        QTest::newRow(qPrintable(name)) << name;
}

void TestResources::loadsEachPicture()
{
    QFETCH(QString, name);
    const QPixmap pixmap = ResourceBitmap(name);
    QVERIFY(!pixmap.isNull());
    QCOMPARE(pixmap.width(), 16);
    QCOMPARE(pixmap.height(), 16);

    const QImage image = Argb(pixmap);
    int transparent = 0;
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(image.pixel(x, y));
            if (alpha == 0)
                ++transparent;
            else if (alpha == 255)
                ++opaque;
        }
    }
    QVERIFY2(transparent > 0, "no see-through background");
    QVERIFY2(opaque > 0, "nothing drawn");
}

void TestResources::picturesAreAllDifferent()
{
    QList<QImage> images;
    for (const QString& name : kNames)
        images.append(Argb(ResourceBitmap(name)));
    for (int i = 0; i < images.size(); ++i) {
        QVERIFY2(!images[i].isNull(), qPrintable(kNames[i]));
        for (int j = i + 1; j < images.size(); ++j)
            QVERIFY2(
                images[i] != images[j], qPrintable(kNames[i] + QStringLiteral(" == ") + kNames[j]));
    }
}

void TestResources::arrowsPointTheirWay()
{
    // A falling value has its arrow's head at the bottom, a rising one at the top.
    const QImage falling = Argb(ResourceBitmap(QStringLiteral("TREND_0")));
    const QImage rising = Argb(ResourceBitmap(QStringLiteral("TREND_2")));
    QVERIFY(!falling.isNull());
    QVERIFY(!rising.isNull());
    QVERIFY2(WidestRow(falling) >= 8, "TREND_0 does not point down");
    QVERIFY2(WidestRow(rising) < 8, "TREND_2 does not point up");
}

void TestResources::unknownNameGivesNullPixmap_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("no such trend") << QStringLiteral("TREND_3");
    QTest::newRow("no such chart") << QStringLiteral("CHART24H");
    QTest::newRow("suffix given") << QStringLiteral("TREND_0.xpm");
    QTest::newRow("folder given") << QStringLiteral("bitmaps/TREND_0");
}

void TestResources::unknownNameGivesNullPixmap()
{
    QFETCH(QString, name);
    QVERIFY(ResourceBitmap(name).isNull());
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
