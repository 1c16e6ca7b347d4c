// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a set's pages, boxes and panels from Cards.ini and Panels.ini.
#include "layout/stored_layout.h"

#include "platform/ini_file.h"

#include <algorithm>

namespace {

const QString kCount = QStringLiteral("CNT");

QString Numbered(const char* key, int k) { return QLatin1String(key) + QString::number(k); }

}

QString CardsIniPath() { return QStringLiteral("./Cards.ini"); }

QString PanelsIniPath() { return QStringLiteral("./Panels.ini"); }

QString PageSheetName(int page) { return Numbered("page", page); }

QString GroupBoxName(const QString& sheetName, int box)
{
    return sheetName + Numbered("_Gbx", box);
}

QString PanelBodyName(const QString& boxName, int boxType, int panel)
{
    const char* kind = boxType == GbxOutputs ? "_OUT" : boxType == GbxGauges ? "_GAUGE" : "_IN";
    return boxName + Numbered(kind, panel);
}

QString SetSection(const QString& setName, const QString& name)
{
    return setName + QLatin1Char('/') + name;
}

std::vector<TGbx> ReadGroupBoxes(const IniSectionValues& page, const QString& sheetName)
{
    const int count = std::clamp(page.Integer(QStringLiteral("GbxCnt"), 0), 0, kMaxGroupBoxes);
    std::vector<TGbx> boxes(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        TGbx& box = boxes[size_t(k)];
        box.address = page.Integer(Numbered("GbxAddr", k), 0);
        box.type = page.Integer(Numbered("GbxType", k), 0);
        box.caption = page.String(Numbered("GbxCaption", k), QString());
        box.name = GroupBoxName(sheetName, k);
    }
    return boxes;
}

int ClampPanelCount(int count, bool gauges)
{
    return std::clamp(count, 0, gauges ? kMaxGauges : kMaxPorts);
}

std::vector<LayoutPage> ReadStoredLayout(
    const IniReading& cards, const IniReading& panels, const QString& setName)
{
    std::vector<LayoutPage> pages;
    const int n = std::clamp(cards.Section(setName).Integer(kCount, 0), 0, kMaxPages);
    for (int j = 0; j < n; ++j) {
        LayoutPage page;
        page.sheetName = PageSheetName(j);
        const IniSectionValues values = cards.Section(SetSection(setName, page.sheetName));
        page.name = values.String(QStringLiteral("name"), QString());
        for (const TGbx& box : ReadGroupBoxes(values, page.sheetName)) {
            LayoutBox shown { box, {} };
            if (box.type == GbxInputs || box.type == GbxOutputs || box.type == GbxGauges) {
                const IniSectionValues settings = panels.Section(SetSection(setName, box.name));
                const int count
                    = ClampPanelCount(settings.Integer(kCount, 0), box.type == GbxGauges);
                for (int k = 0; k < count; ++k) {
                    const QString body = PanelBodyName(box.name, box.type, k);
                    shown.panels.push_back({ body, ReadPanelProps(body, QString(), settings) });
                }
            }
            page.boxes.push_back(std::move(shown));
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

std::vector<LayoutPage> ReadStoredLayout(const QString& setName)
{
    return ReadStoredLayout(
        IniFile(CardsIniPath()).Read(), IniFile(PanelsIniPath()).Read(), setName);
}
