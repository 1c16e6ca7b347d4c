// SPDX-License-Identifier: GPL-3.0-or-later
// The application's compiled-in pictures, found by their resource names ("TREND_0" ... "CHART12H").
#pragma once
#include <QPixmap>
#include <QString>
QPixmap ResourceBitmap(const QString& name); // null pixmap for an unknown name
