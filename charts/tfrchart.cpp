// The chart window, filled afresh each time it is shown.
#include "charts/tfrchart.h"

#include "charts/chart_generator.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

TFrChart::TFrChart(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrChart"));
    setWindowFlags(Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);

    ImgChart = new QLabel(this);
    ImgChart->setObjectName(QStringLiteral("ImgChart"));
    ImgChart->setGeometry(0, 0, ClientWidth, ClientHeight);
    ImgChart->setAlignment(Qt::AlignCenter);
    ImgChart->setScaledContents(false);

    LbChart = new QLabel(this);
    LbChart->setObjectName(QStringLiteral("LbChart"));
    LbChart->setGeometry(0, 0, ClientWidth, ClientHeight);
    LbChart->setAlignment(Qt::AlignCenter);
    LbChart->hide();
}

void TFrChart::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TFrChart::FormShow()
{
    ImgChart->hide();
    LbChart->hide();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    const QString file = ChartImageFile();
    if (QFile::exists(file)) {
        // Read through QImage: a pixmap loaded by name may come from the cache, and the
        // generator rewrites the same file name with every chart.
        ImgChart->setPixmap(QPixmap::fromImage(QImage(file)));
        ImgChart->show();
    } else {
        ImgChart->clear();
        LbChart->setText(QStringLiteral("Brak pliku \"") + file + QStringLiteral("\"!"));
        LbChart->show();
    }
}
