// SPDX-License-Identifier: GPL-3.0-or-later
// The chart window: the generator's image, or a note that there is none.
#pragma once

#include <QDialog>

class QLabel;
struct ChartDataFit;

class TFrChart : public QDialog
{
    Q_OBJECT
public:
    explicit TFrChart(QWidget* parent = nullptr);

    static constexpr int ClientWidth = 972;
    static constexpr int ClientHeight = 366;

    QLabel* ImgChart;
    QLabel* LbChart;
    // Along the foot of the window, below the image: that the chart shows only part of the log.
    QLabel* LbThinned;

    // What the generator was given of the log, for the next showing; forgotten when the window
    // closes.
    void SetDataFit(const ChartDataFit& fit);

    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};
