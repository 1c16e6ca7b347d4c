// SPDX-License-Identifier: GPL-3.0-or-later
// The colour picker of the settings dialogs over QColorDialog.
#include "platform/widgets/color_dialog.h"

#include <QColorDialog>

TColorDialog::TColorDialog(QObject* parent)
    : QObject(parent)
{
}

bool TColorDialog::Execute(QWidget* parent)
{
    QColorDialog dialog(parent);
    dialog.setObjectName(objectName());
    dialog.setCurrentColor(ToQColor(m_color));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog's current colour follows the user's browsing; only the accepted one counts.
    m_color = FromQColor(dialog.selectedColor());
    return true;
}
