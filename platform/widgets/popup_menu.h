// SPDX-License-Identifier: GPL-3.0-or-later
// Context menus that remember the control they were opened on, as the original's popup
// component did: one menu serves every tab sheet or every panel.
#pragma once

class QMenu;
class QWidget;

void SetPopupMenu(QWidget* control, QMenu* menu);
// The control the menu was last opened on, or none.
QWidget* PopupComponent(const QMenu* menu);
// What opening the menu on a control records, without showing it (tests, keyboard paths).
void SetPopupComponent(QMenu* menu, QWidget* control);
