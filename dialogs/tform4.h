// SPDX-License-Identifier: GPL-3.0-or-later
// The page editor: a page's name and its at most two group boxes, laid out on a preview page.
#pragma once

#include "dashboard/records.h"
#include "platform/widgets/owned_widget.h"

#include <QDialog>
#include <QGroupBox>
#include <array>

class QAction;
class QComboBox;
class QHideEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QShowEvent;
class QTabWidget;
class TCSpinEdit;

// How the page editor was closed, with the numbers its Tag has always held: closed without
// saving, saved after boxes were added, saved otherwise.
enum class PageEditResult {
    NotSaved = 0,
    SavedAfterAdd = 2,
    Saved = 3,
};

class TForm4 : public QDialog
{
    Q_OBJECT
public:
    // The dialog edits gbxList in place; the opener reads it back after the dialog closed.
    explicit TForm4(std::array<TGbx, 2>& gbxList, QWidget* parent = nullptr);
    ~TForm4() override;

    QLineEdit* EdName;
    TCSpinEdit* CSEdAddr;
    // What "Adres:" means for the type chosen.
    QLabel* LbAddrHint;
    QLineEdit* EdGbxName;
    // The entry's index is the group box type.
    QComboBox* CbGbxType;
    // Its Tag is the mode marker: -2 nothing added yet, -1 added, 0 or 1 editing that slot.
    QPushButton* BtnAddGbx;
    QTabWidget* PageControl1;
    QMenu* PopupMenu1;
    QAction* MnGbxEdit;
    QAction* MnGbxDelete;
    QPushButton* BtnSave;
    // Leaves the dialog as its close button and Esc do: result 0.
    QPushButton* BtnCancel;

    std::array<TGbx, 2>& GbxList;
    // Slots of GbxList in use, 0 to 2.
    int GbxCount = 0;

    // Exists while the dialog is shown.
    OwnedWidget<QWidget> PreviewPage;
    // Slot i shows GbxList slot i; empty once taken out of the preview.
    std::array<OwnedWidget<QGroupBox>, 2> PreviewBoxes;

    // What the opener does before showing the dialog, once GbxList holds the page's boxes:
    // the page name, empty fields, add mode with nothing added, result 0.
    void Prepare(const QString& pageName, int gbxCount);
    // The form's Tag.
    PageEditResult Result() const;
    int ModeMarker() const;

    void FormShow();
    void CbGbxTypeChange();
    void BtnAddGbxClick();
    void MnGbxEditClick();
    void MnGbxDeleteClick();
    void BtnSaveClick();
    void FormClose();
    void CbGbxTypeSelect();

    // The address hint for a group box type.
    static QString AddressHint(int type);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool PageFull() const;
    void ApplyPageFullRule();
    void PlaceBox(QGroupBox* box, int slot, int type) const;
    QGroupBox* ChosenBox() const;
    void FocusChanged(QWidget* now);

    // Focus leaves the fields as they are destroyed, after this object's own part is gone.
    QMetaObject::Connection m_focusWatch;
    QGroupBox* m_boxesFrame = nullptr;
    QLabel* m_addrLabel = nullptr;
};
