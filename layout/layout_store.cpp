// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a set's stored dashboard, a file at a time.
#include "layout/layout_store.h"

#include "platform/file_replace.h"
#include "platform/ini_cache.h"
#include "platform/ini_document.h"
#include "platform/ini_file.h"

#include <QFile>

namespace {

// "page" and digits, then for a box "_Gbx" and digits.
bool PageOrBox(QStringView rest)
{
    const auto digits = [](QStringView& s) {
        qsizetype n = 0;
        while (n < s.size() && s[n] >= u'0' && s[n] <= u'9')
            ++n;
        s = s.sliced(n);
        return n > 0;
    };
    if (!rest.startsWith(u"page", Qt::CaseInsensitive))
        return false;
    rest = rest.sliced(4);
    if (!digits(rest))
        return false;
    if (rest.isEmpty())
        return true;
    if (!rest.startsWith(u"_Gbx", Qt::CaseInsensitive))
        return false;
    rest = rest.sliced(4);
    return digits(rest) && rest.isEmpty();
}

void DropSets(Ini::Document& doc, const QStringList& sets)
{
    for (const QString& section : Ini::SectionNames(doc)) {
        for (const QString& set : sets) {
            if (SetOwnsSection(set, section)) {
                Ini::EraseSection(doc, section);
                break;
            }
        }
    }
}

}

bool SetOwnsSection(const QString& setName, const QString& section)
{
    const QStringView name = Ini::TrimBlanks(section);
    const QStringView set = Ini::TrimBlanks(setName);
    if (name.compare(set, Qt::CaseInsensitive) == 0)
        return true;
    return name.size() > set.size() + 1 && name.startsWith(set, Qt::CaseInsensitive)
        && name[set.size()] == u'/' && PageOrBox(name.sliced(set.size() + 1));
}

void ReplaceStoredLayout(
    const QString& setName, const std::vector<LayoutPage>& pages, const QStringList& alsoDropped)
{
    const QStringList dropped = QStringList { setName } + alsoDropped;
    IniFile panels(PanelsIniPath());
    const bool panelsThere = QFile::exists(panels.FileName());
    const QByteArray panelsBefore = panels.Edit([&](Ini::Document& doc) {
        DropSets(doc, dropped);
        for (const LayoutPage& page : pages) {
            for (const LayoutBox& box : page.boxes) {
                const QString section = SetSection(setName, box.box.name);
                Ini::SetValue(
                    doc, section, QStringLiteral("CNT"), QString::number(box.panels.size()));
                for (const LayoutPanel& panel : box.panels)
                    ForEachPanelValue(panel.bodyName, panel.props,
                        [&doc, &section](const QString& key, const QString& value) {
                            Ini::SetValue(doc, section, key, value);
                        });
            }
        }
    });
    try {
        IniFile(CardsIniPath()).Edit([&](Ini::Document& doc) {
            DropSets(doc, dropped);
            Ini::SetValue(doc, setName, QStringLiteral("CNT"), QString::number(pages.size()));
            for (const LayoutPage& page : pages) {
                const QString section = SetSection(setName, page.sheetName);
                Ini::SetValue(doc, section, QStringLiteral("name"), page.name);
                Ini::SetValue(
                    doc, section, QStringLiteral("GbxCnt"), QString::number(page.boxes.size()));
                for (int k = 0; k < int(page.boxes.size()); ++k) {
                    const TGbx& box = page.boxes[size_t(k)].box;
                    const QString n = QString::number(k);
                    Ini::SetValue(
                        doc, section, QStringLiteral("GbxAddr") + n, QString::number(box.address));
                    Ini::SetValue(
                        doc, section, QStringLiteral("GbxType") + n, QString::number(box.type));
                    Ini::SetValue(doc, section, QStringLiteral("GbxCaption") + n, box.caption);
                }
            }
        });
    } catch (const EIniFileException&) {
        // The set is either all new or as it was: panels without their pages would be neither.
        if (panelsThere)
            ReplaceFileWhole(panels.FileName(), panelsBefore);
        else
            QFile::remove(panels.FileName());
        Ini::ForgetParse(panels.FileName());
        throw;
    }
}
