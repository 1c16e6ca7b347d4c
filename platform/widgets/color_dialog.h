// SPDX-License-Identifier: GPL-3.0-or-later
// The colour picker of the settings dialogs: it holds one colour, and a real modal colour
// dialog changes it only when the user accepts.
#pragma once

#include "platform/widgets/colors.h"

#include <QObject>

class QWidget;

class TColorDialog : public QObject
{
    Q_OBJECT
public:
    explicit TColorDialog(QObject* parent = nullptr);

    TColor Color() const { return m_color; }
    void SetColor(TColor color) { m_color = color; }

    // Opens a modal QColorDialog on parent, named like this picker so that a test can find it,
    // starting from Color. True when the user accepted; then Color is the chosen colour.
    bool Execute(QWidget* parent);

private:
    TColor m_color = clBlack;
};
