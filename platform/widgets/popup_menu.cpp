// SPDX-License-Identifier: GPL-3.0-or-later
// Context menus that remember the control they were opened on.
#include "platform/widgets/popup_menu.h"

#include <QMenu>
#include <QPointer>
#include <QVariant>
#include <QWidget>

static const char* const kPopupComponent = "PopupComponent";

void SetPopupComponent(QMenu* menu, QWidget* control)
{
    menu->setProperty(kPopupComponent, QVariant::fromValue(QPointer<QWidget>(control)));
}

QWidget* PopupComponent(const QMenu* menu)
{
    return menu ? menu->property(kPopupComponent).value<QPointer<QWidget>>().data() : nullptr;
}

void SetPopupMenu(QWidget* control, QMenu* menu)
{
    if (!menu) {
        control->setContextMenuPolicy(Qt::DefaultContextMenu);
        return;
    }
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(
        control, &QWidget::customContextMenuRequested, menu, [control, menu](const QPoint& pos) {
            SetPopupComponent(menu, control);
            menu->popup(control->mapToGlobal(pos));
        });
}
