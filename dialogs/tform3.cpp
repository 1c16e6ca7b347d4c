// SPDX-License-Identifier: GPL-3.0-or-later
// The gauge panel dialog: a gauge's names, scaling, unit, thresholds and chart commands.
#include "dialogs/tform3.h"

#include "dashboard/records.h"
#include "platform/widgets/spin_edit.h"
#include "platform/widgets/tag.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <cmath>

static constexpr std::array<int, 4> kDividers { 1, 10, 100, 1000 };
static constexpr int kLimit = 1000;

int TForm3::DividerIndex(float divider)
{
    // Compared as floating point: a huge or NaN divider has no integer to convert to.
    const double whole = std::trunc(double(divider));
    for (size_t i = 0; i < kDividers.size(); ++i) {
        if (whole == kDividers[i])
            return int(i);
    }
    return 0;
}

TForm3::TForm3(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(288, 386);

    auto label = [](QWidget* parent, const QString& text, int left, int top, int width) {
        auto* l = new QLabel(text, parent);
        l->setGeometry(left, top, width, 18);
        return l;
    };
    auto edit = [](QWidget* parent, const char* name, int left, int top, int width) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(left, top, width, 22);
        return e;
    };
    auto spin = [](QWidget* parent, const char* name, int left, int top) {
        auto* s = new TCSpinEdit(parent);
        s->setObjectName(QLatin1String(name));
        s->setGeometry(left, top, 80, 22);
        s->SetRange(-kLimit, kLimit);
        return s;
    };

    label(this, QStringLiteral("Nazwa:"), 8, 10, 92);
    EdName = edit(this, "EdName", 100, 8, 180);
    label(this, QStringLiteral("Subnazwa:"), 8, 38, 92);
    EdSubname = edit(this, "EdSubname", 100, 36, 180);
    label(this, QStringLiteral("Dzielnik:"), 8, 66, 92);
    CbDiv = new QComboBox(this);
    CbDiv->setObjectName(QStringLiteral("CbDiv"));
    CbDiv->setGeometry(100, 64, 80, 22);
    for (int d : kDividers)
        CbDiv->addItem(QString::number(d));
    label(this, QStringLiteral("Współczynnik:"), 8, 94, 92);
    CsFactor = spin(this, "CsFactor", 100, 92);
    label(this, QStringLiteral("Jednostka:"), 8, 122, 92);
    EdUnit = edit(this, "EdUnit", 100, 120, 80);

    auto* values = new QGroupBox(QStringLiteral("Wartości"), this);
    values->setGeometry(8, 150, 272, 80);
    CbxWarn = new QCheckBox(QStringLiteral("Ostrzegawcza:"), values);
    CbxWarn->setObjectName(QStringLiteral("CbxWarn"));
    CbxWarn->setGeometry(10, 24, 120, 18);
    CSEdWarn = spin(values, "CSEdWarn", 140, 22);
    CbxAlarm = new QCheckBox(QStringLiteral("Alarmowa:"), values);
    CbxAlarm->setObjectName(QStringLiteral("CbxAlarm"));
    CbxAlarm->setGeometry(10, 52, 120, 18);
    CSEdAlarm = spin(values, "CSEdAlarm", 140, 50);
    CSEdWarn->setEnabled(false);
    CSEdAlarm->setEnabled(false);

    auto* charts = new QGroupBox(QStringLiteral("Wykresy"), this);
    charts->setGeometry(8, 236, 272, 108);
    label(charts, QStringLiteral("Komenda dla 1 godz."), 10, 20, 252);
    Ed1hChart = edit(charts, "Ed1hChart", 10, 38, 252);
    label(charts, QStringLiteral("Komenda dla 12 godz."), 10, 62, 252);
    Ed12hChart = edit(charts, "Ed12hChart", 10, 80, 252);

    BtnSave = new QPushButton(QStringLiteral("Zapisz"), this);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnSave->setGeometry(62, 352, 75, 25);
    setTag(BtnSave, 0);
    BtnCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setGeometry(151, 352, 75, 25);
    // Enter in a field saves, as in the other dialogs.
    BtnSave->setDefault(true);

    // toggled, not clicked: a check state set by the opener must enable its field too.
    connect(CbxWarn, &QCheckBox::toggled, this, &TForm3::CbxWarnClick);
    connect(CbxAlarm, &QCheckBox::toggled, this, &TForm3::CbxAlarmClick);
    connect(BtnSave, &QPushButton::clicked, this, &TForm3::BtnSaveClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm3::LoadFrom(const TPanelProp& props)
{
    setTag(BtnSave, 0);
    EdName->setText(props.gaugeName);
    EdSubname->setText(props.subname);
    EdUnit->setText(props.unit);
    CbxWarn->setChecked(props.warnEnabled);
    CbxAlarm->setChecked(props.alarmEnabled);
    CSEdWarn->SetValue(props.warnValue);
    CSEdAlarm->SetValue(props.alarmValue);
    Ed1hChart->setText(props.cmd1hChart);
    Ed12hChart->setText(props.cmd12hChart);
    CbDiv->setCurrentIndex(DividerIndex(props.divider));
    CsFactor->SetValue(props.factor);
}

void TForm3::SaveTo(TPanelProp& props)
{
    props.gaugeName = EdName->text();
    props.subname = EdSubname->text();
    props.unit = EdUnit->text();
    props.divider = CbDiv->currentText().toFloat();
    props.factor = CsFactor->Value();
    props.warnEnabled = CbxWarn->isChecked();
    props.alarmEnabled = CbxAlarm->isChecked();
    props.warnValue = CSEdWarn->Value();
    props.alarmValue = CSEdAlarm->Value();
    props.cmd1hChart = Ed1hChart->text();
    props.cmd12hChart = Ed12hChart->text();
}

bool TForm3::Saved() const { return tagOf(BtnSave) == 1; }

void TForm3::CbxWarnClick() { CSEdWarn->setEnabled(CbxWarn->isChecked()); }

void TForm3::CbxAlarmClick() { CSEdAlarm->setEnabled(CbxAlarm->isChecked()); }

void TForm3::BtnSaveClick()
{
    setTag(BtnSave, 1);
    accept();
}
