// SPDX-License-Identifier: GPL-3.0-or-later
// The access list window: the [Access] entries, adding, changing a right, removing.
#include "roster/tfraccess.h"

#include "platform/ini_file.h"
#include "platform/widgets/message_box.h"
#include "roster/tfrroster.h"

#include <QActionGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

namespace {

constexpr int kWidth = 560;
constexpr int kNoteTop = 290;
constexpr int kNoteWidth = 440;

// The agents' check of the roster window, and what the list itself can keep.
bool CheckJid(const QString& jid)
{
    const QString caption = QStringLiteral("Nieprawidłowe dane");
    if (jid.contains(QLatin1Char('/'))) {
        MessageBox(QStringLiteral("Wartość w polu \"JID\" ma być gołym JID-em (nazwa@serwer), "
                                  "bez zasobu po \"/\"."),
            caption, MbIcon::Warning, MbButtons::Ok);
        return false;
    }
    if (!AgentJidValid(jid) || !IsBareJid(jid)) {
        MessageBox(QStringLiteral("Wartość w polu \"JID\" jest nieprawidłowa."), caption,
            MbIcon::Warning, MbButtons::Ok);
        return false;
    }
    return true;
}

}

QString AccessRightText(AccessRight right)
{
    switch (right) {
    case AccessRight::View:
        return QStringLiteral("podgląd");
    case AccessRight::Control:
        return QStringLiteral("sterowanie");
    case AccessRight::None:
        break;
    }
    return QString();
}

TFrAccess::TFrAccess(QString configFile, QWidget* parent)
    : QDialog(parent)
    , m_configFile(std::move(configFile))
{
    setObjectName(QStringLiteral("FrAccess"));
    setWindowTitle(QStringLiteral("Prawa dostępu"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    LvAccess = new QTableWidget(0, 2, this);
    LvAccess->setObjectName(QStringLiteral("LvAccess"));
    LvAccess->setGeometry(8, 8, 440, 200);
    LvAccess->setHorizontalHeaderLabels({ QStringLiteral("JID"), QStringLiteral("Prawo") });
    LvAccess->setColumnWidth(0, 300);
    LvAccess->horizontalHeader()->setStretchLastSection(true);
    LvAccess->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LvAccess->verticalHeader()->hide();
    LvAccess->verticalHeader()->setDefaultSectionSize(24);
    LvAccess->setSelectionBehavior(QAbstractItemView::SelectRows);
    LvAccess->setSelectionMode(QAbstractItemView::SingleSelection);
    LvAccess->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LvAccess->setWordWrap(false);
    LvAccess->setContextMenuPolicy(Qt::CustomContextMenu);

    auto sideButton = [this](const char* name, const QString& caption, int top) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(456, top, 96, 26);
        b->setAutoDefault(false);
        return b;
    };
    BtnRight = sideButton("BtnRight", QStringLiteral("Zmień prawo"), 8);
    BtnRemove = sideButton("BtnRemove", QStringLiteral("Usuń"), 40);

    GbNewEntry = new QGroupBox(QStringLiteral("Nowy wpis"), this);
    GbNewEntry->setObjectName(QStringLiteral("GbNewEntry"));
    GbNewEntry->setGeometry(8, 216, 544, 66);
    LbJID = new QLabel(QStringLiteral("JID:"), GbNewEntry);
    LbJID->setObjectName(QStringLiteral("LbJID"));
    LbJID->setGeometry(12, 30, 32, 24);
    EdJID = new QLineEdit(GbNewEntry);
    EdJID->setObjectName(QStringLiteral("EdJID"));
    EdJID->setGeometry(48, 30, 250, 24);
    EdJID->setPlaceholderText(QStringLiteral("nazwa@serwer"));
    LbRight = new QLabel(QStringLiteral("Prawo:"), GbNewEntry);
    LbRight->setObjectName(QStringLiteral("LbRight"));
    LbRight->setGeometry(310, 30, 46, 24);
    CbRight = new QComboBox(GbNewEntry);
    CbRight->setObjectName(QStringLiteral("CbRight"));
    CbRight->setGeometry(358, 30, 100, 24);
    // The lesser right first: a slip of the hand gives no one the outputs.
    CbRight->addItem(AccessRightText(AccessRight::View), int(AccessRight::View));
    CbRight->addItem(AccessRightText(AccessRight::Control), int(AccessRight::Control));
    BtnAdd = new QPushButton(QStringLiteral("Dodaj"), GbNewEntry);
    BtnAdd->setObjectName(QStringLiteral("BtnAdd"));
    BtnAdd->setGeometry(466, 29, 70, 26);
    // Enter in the field adds; it must not close the window as a default button would.
    BtnAdd->setAutoDefault(false);

    LbNote = new QLabel(this);
    LbNote->setObjectName(QStringLiteral("LbNote"));
    LbNote->setWordWrap(true);
    LbNote->setText(QStringLiteral(
        "Podgląd: stan płytki i jej dzienniki. Sterowanie: także przełączanie wyjść. Kontakt "
        "spoza listy, zatwierdzony w oknie pytaniem „Potwierdź”, ma sterowanie; kivotec-serve "
        "przyjmuje tylko kontakty z listy."));
    LbProblems = new QLabel(this);
    LbProblems->setObjectName(QStringLiteral("LbProblems"));
    LbProblems->setWordWrap(true);
    LbProblems->setStyleSheet(QStringLiteral("color: #A00000;"));
    LbProblems->hide();

    BtnClose = new QPushButton(QStringLiteral("Zamknij"), this);
    BtnClose->setObjectName(QStringLiteral("BtnClose"));
    BtnClose->setAutoDefault(false);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    MnView = PopupMenu1->addAction(QStringLiteral("Prawo: podgląd"));
    MnView->setObjectName(QStringLiteral("MnView"));
    MnView->setCheckable(true);
    MnControl = PopupMenu1->addAction(QStringLiteral("Prawo: sterowanie"));
    MnControl->setObjectName(QStringLiteral("MnControl"));
    MnControl->setCheckable(true);
    // Radio marks: an entry has one right.
    auto* rights = new QActionGroup(PopupMenu1);
    rights->addAction(MnView);
    rights->addAction(MnControl);
    PopupMenu1->addSeparator();
    MnRemove = PopupMenu1->addAction(QStringLiteral("Usuń"));
    MnRemove->setObjectName(QStringLiteral("MnRemove"));

    connect(LvAccess, &QTableWidget::itemSelectionChanged, this, &TFrAccess::SelectionChanged);
    connect(LvAccess, &QTableWidget::cellDoubleClicked, this, &TFrAccess::BtnRightClick);
    connect(LvAccess, &QWidget::customContextMenuRequested, this, &TFrAccess::PopupAt);
    connect(BtnRight, &QPushButton::clicked, this, &TFrAccess::BtnRightClick);
    connect(BtnRemove, &QPushButton::clicked, this, &TFrAccess::BtnRemoveClick);
    connect(BtnAdd, &QPushButton::clicked, this, &TFrAccess::BtnAddClick);
    connect(EdJID, &QLineEdit::returnPressed, this, &TFrAccess::BtnAddClick);
    connect(MnView, &QAction::triggered, this, [this] { SetSelectedRight(AccessRight::View); });
    connect(
        MnControl, &QAction::triggered, this, [this] { SetSelectedRight(AccessRight::Control); });
    connect(MnRemove, &QAction::triggered, this, &TFrAccess::BtnRemoveClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);

    Arrange();
    SelectionChanged();
}

void TFrAccess::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFrAccess::FormShow()
{
    EdJID->clear();
    CbRight->setCurrentIndex(0);
    RefreshList();
    LvAccess->clearSelection();
    LvAccess->setCurrentItem(nullptr);
    EdJID->setFocus();
}

void TFrAccess::RefreshList()
{
    QStringList problems;
    Rows.clear();
    ReportExceptions([this, &problems] {
        const AccessList list = AccessList::Read(IniFile(m_configFile), &problems);
        for (auto it = list.Entries().cbegin(); it != list.Entries().cend(); ++it)
            Rows.emplace_back(it.key(), it.value());
    });

    const QSignalBlocker quiet(LvAccess);
    LvAccess->clearContents();
    LvAccess->setRowCount(int(Rows.size()));
    for (int r = 0; r < int(Rows.size()); ++r) {
        LvAccess->setItem(r, 0, new QTableWidgetItem(Rows[size_t(r)].first));
        LvAccess->setItem(r, 1, new QTableWidgetItem(AccessRightText(Rows[size_t(r)].second)));
    }
    LbProblems->setText(problems.isEmpty()
            ? QString()
            : QStringLiteral("Pominięte wpisy (do poprawienia w pliku Konfiguracja.ini):\n")
                + problems.join(QLatin1Char('\n')));
    LbProblems->setVisible(!problems.isEmpty());
    Arrange();
    SelectionChanged();
}

// The note and the skipped entries take the lines they need; the dialog's bottom follows them.
void TFrAccess::Arrange()
{
    int bottom = kNoteTop + LbNote->heightForWidth(kNoteWidth);
    LbNote->setGeometry(8, kNoteTop, kNoteWidth, bottom - kNoteTop);
    if (!LbProblems->text().isEmpty()) {
        const int height = LbProblems->heightForWidth(kNoteWidth);
        LbProblems->setGeometry(8, bottom + 8, kNoteWidth, height);
        bottom += 8 + height;
    }
    BtnClose->setGeometry(456, std::max(kNoteTop, bottom - 26), 96, 26);
    setFixedSize(kWidth, std::max(bottom, kNoteTop + 26) + 10);
}

std::optional<int> TFrAccess::SelectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = LvAccess->selectedRanges();
    if (ranges.isEmpty() || ranges.first().topRow() >= int(Rows.size()))
        return std::nullopt;
    return ranges.first().topRow();
}

void TFrAccess::SelectionChanged()
{
    const std::optional<int> row = SelectedRow();
    BtnRight->setEnabled(row.has_value());
    BtnRemove->setEnabled(row.has_value());
    for (QAction* a : { MnView, MnControl, MnRemove })
        a->setEnabled(row.has_value());
    const AccessRight right = row ? Rows[size_t(*row)].second : AccessRight::None;
    MnView->setChecked(right == AccessRight::View);
    MnControl->setChecked(right == AccessRight::Control);
}

void TFrAccess::PopupAt(const QPoint& pos)
{
    if (SelectedRow())
        PopupMenu1->popup(LvAccess->viewport()->mapToGlobal(pos));
}

void TFrAccess::Store(QString jid, AccessRight right)
{
    bool stored = false;
    ReportExceptions([this, &jid, right, &stored] {
        IniFile ini(m_configFile);
        AccessList::Store(ini, jid, right);
        stored = true;
    });
    RefreshList();
    for (int r = 0; r < int(Rows.size()); ++r) {
        if (Rows[size_t(r)].first == jid)
            LvAccess->selectRow(r);
    }
    if (stored && OnChanged)
        OnChanged();
}

void TFrAccess::BtnAddClick()
{
    const QString typed = EdJID->text().trimmed();
    if (typed.isEmpty() || !CheckJid(typed))
        return;
    // The list compares JIDs in lower case; kept so, a later change finds the same key.
    const QString jid = typed.toLower();
    const auto right = AccessRight(CbRight->currentData().toInt());
    Store(jid, right);
    if (std::find(Rows.cbegin(), Rows.cend(), std::make_pair(jid, right)) != Rows.cend())
        EdJID->clear();
}

void TFrAccess::BtnRightClick()
{
    const std::optional<int> row = SelectedRow();
    if (!row)
        return;
    SetSelectedRight(
        Rows[size_t(*row)].second == AccessRight::View ? AccessRight::Control : AccessRight::View);
}

void TFrAccess::SetSelectedRight(AccessRight right)
{
    const std::optional<int> row = SelectedRow();
    if (!row || Rows[size_t(*row)].second == right)
        return;
    Store(Rows[size_t(*row)].first, right);
}

void TFrAccess::BtnRemoveClick()
{
    const std::optional<int> row = SelectedRow();
    if (!row)
        return;
    const QString jid = Rows[size_t(*row)].first;
    if (MessageBox(QStringLiteral("Czy na pewno chcesz usunąć JID: ") + jid
                + QStringLiteral(" z listy dostępu?"),
            QStringLiteral("Potwierdź"), MbIcon::Question, MbButtons::YesNoCancel)
        != MbAnswer::Yes)
        return;
    Store(jid, AccessRight::None);
}
