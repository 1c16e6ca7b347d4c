// SPDX-License-Identifier: GPL-3.0-or-later
// The chart window, filled afresh each time it is shown.
#include "charts/tfrchart.h"

#include "charts/chart_generator.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

namespace {

constexpr int kThinnedHeight = 17;

QString Quoted(const QString& file) { return u'"' + file + u'"'; }

// Qt refuses to decode an image that would take more memory than its allocation limit; the
// user is told that rather than shown an empty window.
QString UnreadableText(const QString& file)
{
    QImageReader reader(file);
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    const int bits
        = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
    const qint64 bytes = (qint64(size.width()) * bits + 7) / 8 * size.height();
    if (size.isValid() && QImageReader::allocationLimit() > 0
        && bytes > qint64(QImageReader::allocationLimit()) * 1024 * 1024) {
        return QStringLiteral("Wykres %1 jest za duży do wyświetlenia: %2 × %3 pikseli.")
            .arg(Quoted(file))
            .arg(size.width())
            .arg(size.height());
    }
    return QStringLiteral("Nie można odczytać wykresu %1: plik nie jest poprawnym obrazem.")
        .arg(Quoted(file));
}

}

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
    LbChart->setWordWrap(true);
    LbChart->hide();

    // The image the generator is asked for leaves this strip free.
    LbThinned = new QLabel(this);
    LbThinned->setObjectName(QStringLiteral("LbThinned"));
    LbThinned->setGeometry(0, ClientHeight - kThinnedHeight, ClientWidth, kThinnedHeight);
    LbThinned->setAlignment(Qt::AlignCenter);
    LbThinned->hide();
}

void TFrChart::SetDataFit(const ChartDataFit& fit)
{
    if (!fit.Thinned()) {
        LbThinned->clear();
        return;
    }
    LbThinned->setText(QStringLiteral("Wykres pokazuje %1 z %2 wpisów dziennika, wybranych "
                                      "równomiernie: cały dziennik nie mieści się w argumencie "
                                      "generatora.")
                           .arg(fit.kept)
                           .arg(fit.entries));
}

void TFrChart::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

// A chart can be large; it is read again at the next showing anyway.
void TFrChart::hideEvent(QHideEvent* event)
{
    ImgChart->clear();
    LbThinned->clear();
    LbThinned->hide();
    QDialog::hideEvent(event);
}

void TFrChart::FormShow()
{
    ImgChart->hide();
    LbChart->hide();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    const QString file = ChartImageFile();
    if (!QFile::exists(file)) {
        ImgChart->clear();
        LbChart->setText(QStringLiteral("Brak pliku \"") + file + QStringLiteral("\"!"));
        LbChart->show();
        return;
    }
    // Read anew, not by name: a pixmap loaded by name may come from the cache, and the
    // generator rewrites the same file name with every chart.
    QImageReader reader(file);
    QImage image;
    if (!reader.read(&image)) {
        ImgChart->clear();
        LbChart->setText(UnreadableText(file));
        LbChart->show();
        return;
    }
    // Converted in place: a large chart is not held twice.
    ImgChart->setPixmap(QPixmap::fromImage(std::move(image)));
    ImgChart->show();
    LbThinned->setVisible(!LbThinned->text().isEmpty());
    LbThinned->raise();
}
