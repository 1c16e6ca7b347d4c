// SPDX-License-Identifier: GPL-3.0-or-later
// The window "Prawa dostępu": the access list of the served board ([Access] of Konfiguracja.ini)
// shown and edited; every change is written to the file at once.
#pragma once

#include "server/access_list.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;

// "podgląd" for view, "sterowanie" for control: what the window calls a right.
QString AccessRightText(AccessRight right);

class TFrAccess : public QDialog
{
    Q_OBJECT
public:
    // configFile: the settings file the list lives in, as kivotec-serve reads it.
    explicit TFrAccess(QString configFile, QWidget* parent = nullptr);

    QTableWidget* LvAccess;
    QPushButton* BtnRight;
    QPushButton* BtnRemove;
    QGroupBox* GbNewEntry;
    QLabel* LbJID;
    QLineEdit* EdJID;
    QLabel* LbRight;
    QComboBox* CbRight;
    QPushButton* BtnAdd;
    QLabel* LbNote;
    // The file's entries the list skips, named so that they can be mended by hand.
    QLabel* LbProblems;
    QPushButton* BtnClose;
    QMenu* PopupMenu1;
    QAction* MnView;
    QAction* MnControl;
    QAction* MnRemove;

    // The bare JIDs in lower case with their rights, as the list was last read.
    std::vector<std::pair<QString, AccessRight>> Rows;

    // Called after each change that reached the file.
    std::function<void()> OnChanged;

    void FormShow();
    void RefreshList();
    void BtnAddClick();
    // Switches the selected entry between view and control.
    void BtnRightClick();
    void SetSelectedRight(AccessRight right);
    void BtnRemoveClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<int> SelectedRow() const;
    void SelectionChanged();
    void PopupAt(const QPoint& pos);
    // Writes one entry; the list is read back whatever came of it, then jid is selected. Taken
    // by value: the caller's may be a row of the list that reading it back replaces.
    void Store(QString jid, AccessRight right);
    void Arrange();

    QString m_configFile;
};
