// The chart window: the generator's image, or a note that there is none.
#pragma once

#include <QDialog>

class QLabel;

class TFrChart : public QDialog
{
    Q_OBJECT
public:
    explicit TFrChart(QWidget* parent = nullptr);

    static constexpr int ClientWidth = 972;
    static constexpr int ClientHeight = 366;

    QLabel* ImgChart;
    QLabel* LbChart;

    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
};
