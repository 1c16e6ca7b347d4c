// SPDX-License-Identifier: GPL-3.0-or-later
// The page editor: a page's name and its at most two group boxes, laid out on a preview page.
#include "dialogs/tform4.h"

#include "platform/widgets/colors.h"
#include "platform/widgets/popup_menu.h"
#include "platform/widgets/spin_edit.h"
#include "platform/widgets/tag.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <algorithm>

static constexpr int kAddNothingAdded = -2;
static constexpr int kAddAdded = -1;

static void TakeParentColour(QGroupBox* box)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, ToQColor(clBtnFace));
    box->setPalette(palette);
    box->setAutoFillBackground(false);
}

static void TurnWhite(QGroupBox* box)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, ToQColor(clWhite));
    box->setPalette(palette);
    box->setAutoFillBackground(true);
}

TForm4::TForm4(std::array<TGbx, 2>& gbxList, QWidget* parent)
    : QDialog(parent)
    , GbxList(gbxList)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Konfiguracja karty"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(560, 300);

    auto* nameFrame = new QGroupBox(QStringLiteral("Nazwa strony"), this);
    nameFrame->setGeometry(8, 8, 217, 54);
    EdName = new QLineEdit(nameFrame);
    EdName->setObjectName(QStringLiteral("EdName"));
    EdName->setGeometry(10, 22, 197, 22);

    auto* boxes = new QGroupBox(QStringLiteral("Panele"), this);
    boxes->setGeometry(8, 68, 217, 150);
    m_boxesFrame = boxes;
    auto label = [boxes](const QString& text, int top) {
        auto* l = new QLabel(text, boxes);
        l->setGeometry(10, top, 56, 18);
        return l;
    };
    m_addrLabel = label(QStringLiteral("Adres:"), 26);
    CSEdAddr = new TCSpinEdit(boxes);
    CSEdAddr->setObjectName(QStringLiteral("CSEdAddr"));
    CSEdAddr->setGeometry(70, 24, 60, 22);
    CSEdAddr->SetRange(0, 32);
    LbAddrHint = new QLabel(this);
    LbAddrHint->setObjectName(QStringLiteral("LbAddrHint"));
    LbAddrHint->setGeometry(10, 222, 213, 70);
    LbAddrHint->setWordWrap(true);
    LbAddrHint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label(QStringLiteral("Nazwa:"), 54);
    EdGbxName = new QLineEdit(boxes);
    EdGbxName->setObjectName(QStringLiteral("EdGbxName"));
    EdGbxName->setGeometry(70, 52, 137, 22);
    label(QStringLiteral("Typ:"), 82);
    CbGbxType = new QComboBox(boxes);
    CbGbxType->setObjectName(QStringLiteral("CbGbxType"));
    CbGbxType->setGeometry(70, 80, 137, 22);
    CbGbxType->addItems({ QStringLiteral("Porty wejściowe"), QStringLiteral("Porty wyjściowe"),
        QStringLiteral("Wskaźniki") });
    BtnAddGbx = new QPushButton(QStringLiteral("Dodaj"), boxes);
    BtnAddGbx->setObjectName(QStringLiteral("BtnAddGbx"));
    BtnAddGbx->setGeometry(70, 112, 75, 25);
    setTag(BtnAddGbx, kAddNothingAdded);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(233, 8, 319, 250);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MnGbxEdit = PopupMenu1->addAction(QStringLiteral("Edycja"));
    MnGbxEdit->setObjectName(QStringLiteral("MnGbxEdit"));
    MnGbxDelete = PopupMenu1->addAction(QStringLiteral("Usuń"));
    MnGbxDelete->setObjectName(QStringLiteral("MnGbxDelete"));

    BtnSave = new QPushButton(QStringLiteral("Zapisz"), this);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnSave->setGeometry(396, 266, 75, 25);
    BtnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(477, 266, 75, 25);
    BtnSave->setDefault(true);

    // activated, not currentIndexChanged: only the user's choice goes through the type rule.
    connect(CbGbxType, &QComboBox::activated, this, &TForm4::CbGbxTypeChange);
    connect(BtnAddGbx, &QPushButton::clicked, this, &TForm4::BtnAddGbxClick);
    connect(MnGbxEdit, &QAction::triggered, this, &TForm4::MnGbxEditClick);
    connect(MnGbxDelete, &QAction::triggered, this, &TForm4::MnGbxDeleteClick);
    connect(BtnSave, &QPushButton::clicked, this, &TForm4::BtnSaveClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Every selection, the program's too: the hint follows the type shown.
    connect(CbGbxType, &QComboBox::currentIndexChanged, this, &TForm4::CbGbxTypeSelect);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
        [this](QWidget*, QWidget* now) { FocusChanged(now); });
    CbGbxTypeSelect();
}

TForm4::~TForm4() { disconnect(m_focusWatch); }

QString TForm4::AddressHint(int type)
{
    if (type == GbxGauges) {
        return QStringLiteral("Adres: numer bajtu w ramce stanu płytki (od 0), od którego "
                              "zaczynają się wartości wskaźników, po dwa bajty na wskaźnik. "
                              "Musi się zgadzać z programem płytki.");
    }
    return QStringLiteral("Adres: numer bajtu w ramce stanu płytki (od 0), którego bity są "
                          "stanami portów: bit 0 to pierwszy port, bit 7 ósmy. "
                          "Musi się zgadzać z programem płytki.");
}

void TForm4::CbGbxTypeSelect()
{
    const QString hint = AddressHint(CbGbxType->currentIndex());
    LbAddrHint->setText(hint);
    m_addrLabel->setToolTip(hint);
    CSEdAddr->setToolTip(hint);
}

// Enter does what the part being filled in is for: in the group box fields it adds (or sets)
// the box, elsewhere it saves, as in the other dialogs.
void TForm4::FocusChanged(QWidget* now)
{
    if (!now || now->window() != this)
        return;
    if (m_boxesFrame->isAncestorOf(now))
        BtnAddGbx->setDefault(true);
    else if (now != BtnSave && now != BtnCancel)
        BtnSave->setDefault(true);
}

void TForm4::Prepare(const QString& pageName, int gbxCount)
{
    GbxCount = std::clamp(gbxCount, 0, int(GbxList.size()));
    EdName->setText(pageName);
    CSEdAddr->SetValue(0);
    EdGbxName->clear();
    CbGbxType->setCurrentIndex(0);
    BtnAddGbx->setEnabled(true);
    BtnAddGbx->setText(QStringLiteral("Dodaj"));
    setTag(BtnAddGbx, kAddNothingAdded);
    setTag(this, int(PageEditResult::NotSaved));
}

PageEditResult TForm4::Result() const { return PageEditResult(tagOf(this)); }

int TForm4::ModeMarker() const { return tagOf(BtnAddGbx); }

bool TForm4::PageFull() const
{
    return GbxCount >= 2 || (GbxCount == 1 && GbxList[0].type == GbxGauges);
}

void TForm4::ApplyPageFullRule()
{
    if (PageFull())
        BtnAddGbx->setEnabled(false);
}

void TForm4::PlaceBox(QGroupBox* box, int slot, int type) const
{
    const int w = PreviewPage->width();
    const int h = PreviewPage->height();
    const int width = w - 10;
    const int height = type == GbxGauges ? h - 10 : h / 2 - 10;
    const int top = slot == 0 ? 10 : height + 10;
    box->setGeometry((w - width) / 2, top, width, height);
}

void TForm4::FormShow()
{
    // A count set directly by the opener is held to the two slots there are.
    GbxCount = std::clamp(GbxCount, 0, int(GbxList.size()));

    PreviewPage.reset(new QWidget);
    PreviewPage->setObjectName(QStringLiteral("page"));
    PageControl1->addTab(PreviewPage.get(), EdName->text());
    // The tab widget has placed its page area already; the page takes it now rather than at
    // the next layout pass, so the boxes below are laid out on its real size.
    PreviewPage->setGeometry(PreviewPage->parentWidget()->contentsRect());

    ApplyPageFullRule();

    for (int i = 0; i < GbxCount; ++i) {
        const TGbx& slot = GbxList[size_t(i)];
        auto* box = new QGroupBox(slot.caption, PreviewPage.get());
        box->setObjectName(slot.name);
        TakeParentColour(box);
        SetPopupMenu(box, PopupMenu1);
        setTag(box, slot.type);
        PlaceBox(box, i, slot.type);
        box->show();
        PreviewBoxes[size_t(i)].reset(box);
    }
}

void TForm4::CbGbxTypeChange()
{
    if (GbxCount != 0 && CbGbxType->currentIndex() == GbxGauges)
        CbGbxType->setCurrentIndex(GbxInputs);
}

void TForm4::BtnAddGbxClick()
{
    const int marker = ModeMarker();
    if (marker == kAddNothingAdded || marker == kAddAdded) {
        const int type = CbGbxType->currentIndex();
        // Beyond the type rule: no slot past the second is ever written, whatever the type.
        if (type < 0 || GbxCount >= 2 || (type == GbxGauges && GbxCount >= 1))
            return;
        setTag(BtnAddGbx, kAddAdded);
        const int slotNo = GbxCount;
        TGbx& slot = GbxList[size_t(slotNo)];
        slot.caption = EdGbxName->text();
        slot.type = type;
        slot.address = CSEdAddr->Value();
        if (PreviewPage) {
            auto* box = new QGroupBox(EdGbxName->text(), PreviewPage.get());
            box->setObjectName(QStringLiteral("Gbx") + QString::number(slotNo));
            PlaceBox(box, slotNo, type);
            box->show();
            PreviewBoxes[size_t(slotNo)].reset(box);
        }
        ++GbxCount;
        ApplyPageFullRule();
        return;
    }
    if (marker != 0 && marker != 1)
        return;

    TGbx& slot = GbxList[size_t(marker)];
    slot.type = CbGbxType->currentIndex();
    slot.address = CSEdAddr->Value();
    slot.caption = EdGbxName->text();
    if (QGroupBox* box = PreviewBoxes[size_t(marker)].get()) {
        TakeParentColour(box);
        setTag(box, slot.type);
        box->setTitle(slot.caption);
    }
    CSEdAddr->SetValue(0);
    EdGbxName->clear();
    CbGbxType->setCurrentIndex(0);
    BtnAddGbx->setText(QStringLiteral("Dodaj"));
    setTag(BtnAddGbx, kAddNothingAdded);
    ApplyPageFullRule();
}

QGroupBox* TForm4::ChosenBox() const
{
    return qobject_cast<QGroupBox*>(PopupComponent(PopupMenu1));
}

void TForm4::MnGbxEditClick()
{
    QGroupBox* chosen = ChosenBox();
    if (!chosen)
        return;
    for (const auto& box : PreviewBoxes) {
        if (box)
            TakeParentColour(box.get());
    }
    TurnWhite(chosen);
    EdGbxName->setText(chosen->title());
    // A type hand-edited beyond the list shows as the first entry rather than none, so that
    // "Ustaw" never stores a type no box has.
    const int type = tagOf(chosen);
    CbGbxType->setCurrentIndex(type >= 0 && type < CbGbxType->count() ? type : 0);

    for (int j = 0; j < GbxCount; ++j) {
        if (GbxList[size_t(j)].name == chosen->objectName()) {
            CSEdAddr->SetValue(GbxList[size_t(j)].address);
            BtnAddGbx->setEnabled(true);
            BtnAddGbx->setText(QStringLiteral("Ustaw"));
            setTag(BtnAddGbx, j);
            return;
        }
    }
}

void TForm4::MnGbxDeleteClick()
{
    QGroupBox* chosen = ChosenBox();
    if (!chosen)
        return;
    for (auto& box : PreviewBoxes) {
        if (box.get() == chosen)
            box.reset();
    }
}

void TForm4::BtnSaveClick()
{
    setTag(this,
        int(ModeMarker() == kAddAdded ? PageEditResult::SavedAfterAdd : PageEditResult::Saved));
    accept();
}

void TForm4::FormClose()
{
    for (auto& box : PreviewBoxes)
        box.reset();
    PreviewPage.reset();
}

void TForm4::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm4::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // A minimised window is hidden spontaneously but not closed.
    if (!event->spontaneous())
        FormClose();
}
