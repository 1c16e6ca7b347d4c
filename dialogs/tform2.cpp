// SPDX-License-Identifier: GPL-3.0-or-later
// The port panel dialog: a port panel's name, its colours while active and its inversion.
#include "dialogs/tform2.h"

#include "dashboard/records.h"
#include "platform/widgets/color_dialog.h"
#include "platform/widgets/tag.h"
#include "platform/widgets/tpanel.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

TForm2::TForm2(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(233, 232);

    auto* nameFrame = new QGroupBox(QStringLiteral("Nazwa"), this);
    nameFrame->setGeometry(8, 8, 217, 54);
    EdName = new QLineEdit(nameFrame);
    EdName->setObjectName(QStringLiteral("EdName"));
    EdName->setGeometry(10, 22, 197, 22);

    GroupBox1 = new QGroupBox(QStringLiteral("Kolor dla stanu wysokiego"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 68, 217, 120);

    auto button = [this](const char* name, const QString& text, int top) {
        auto* b = new QPushButton(text, GroupBox1);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(10, top, 75, 25);
        return b;
    };
    auto swatch = [this](const char* name, int top) {
        auto* p = new TPanel(GroupBox1);
        p->setObjectName(QLatin1String(name));
        p->setGeometry(93, top, 25, 25);
        p->SetBevels(Bevel::Lowered, Bevel::None);
        return p;
    };
    BtnBgColor = button("BtnBgColor", QStringLiteral("Tło"), 22);
    PlBg = swatch("PlBg", 22);
    PlFg = swatch("PlFg", 54);
    BtnFgColor = button("BtnFgColor", QStringLiteral("Tekst "), 54);

    CbxInvert = new QCheckBox(QStringLiteral("Inwersja stanu"), GroupBox1);
    CbxInvert->setObjectName(QStringLiteral("CbxInvert"));
    CbxInvert->setGeometry(10, 90, 197, 18);

    BtnSave = new QPushButton(QStringLiteral("Zapisz"), this);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnSave->setGeometry(36, 198, 75, 25);
    setTag(BtnSave, 0);
    BtnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(121, 198, 75, 25);
    // Enter in the name field saves: left to itself the dialog would take the first button after
    // the field, the colour picker's.
    BtnSave->setDefault(true);

    DlBgColor = new TColorDialog(this);
    DlBgColor->setObjectName(QStringLiteral("DlBgColor"));
    DlFgColor = new TColorDialog(this);
    DlFgColor->setObjectName(QStringLiteral("DlFgColor"));

    // toggled, not clicked: a check state set by the opener must switch the caption too.
    connect(CbxInvert, &QCheckBox::toggled, this, &TForm2::CbxInvertClick);
    connect(BtnBgColor, &QPushButton::clicked, this, &TForm2::BtnBgColorClick);
    connect(BtnFgColor, &QPushButton::clicked, this, &TForm2::BtnFgColorClick);
    connect(BtnSave, &QPushButton::clicked, this, &TForm2::BtnSaveClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm2::LoadFrom(const TPanelProp& props)
{
    setTag(BtnSave, 0);
    EdName->setText(props.portName);
    DlBgColor->SetColor(props.bgColor);
    DlFgColor->SetColor(props.fgColor);
    CbxInvert->setChecked(props.invert);
}

void TForm2::SaveTo(TPanelProp& props) const
{
    props.portName = EdName->text();
    props.bgColor = DlBgColor->Color();
    props.fgColor = DlFgColor->Color();
    props.invert = CbxInvert->isChecked();
}

bool TForm2::Saved() const { return tagOf(BtnSave) == 1; }

void TForm2::FormActivate()
{
    PlBg->SetColor(DlBgColor->Color());
    PlFg->SetColor(DlFgColor->Color());
    CbxInvertClick();
}

void TForm2::CbxInvertClick()
{
    GroupBox1->setTitle(CbxInvert->isChecked() ? QStringLiteral("Kolor dla stanu niskiego")
                                               : QStringLiteral("Kolor dla stanu wysokiego"));
}

void TForm2::BtnBgColorClick()
{
    DlBgColor->Execute(this);
    PlBg->SetColor(DlBgColor->Color());
}

void TForm2::BtnFgColorClick()
{
    DlFgColor->Execute(this);
    PlFg->SetColor(DlFgColor->Color());
}

void TForm2::BtnSaveClick()
{
    setTag(BtnSave, 1);
    accept();
}

void TForm2::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TForm2::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A platform without a window manager may never activate the window; the swatches must
    // still show the pickers' colours.
    if (!event->spontaneous())
        FormActivate();
}
