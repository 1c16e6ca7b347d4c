// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard of a set as one text, and the strict reading of one that came from outside.
#include "layout/layout_text.h"

#include "platform/control_chars.h"
#include "platform/ini_document.h"
#include "platform/ini_file.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace {

const QString kSet = QString::fromUtf16(kLayoutTextSet);
const QString kCount = QStringLiteral("CNT");
// A box's place in the frame, as the page editor takes it.
constexpr int kMaxAddress = 32;
// The colours a colour dialog gives: red, green and blue, no system colour.
constexpr int kMaxColour = 0xFFFFFF;

QString Numbered(const char* key, int k) { return QLatin1String(key) + QString::number(k); }

// A piece of what came, in a message to the user: short, whatever it holds.
QString Quoted(QStringView text)
{
    constexpr qsizetype kShown = 40;
    return text.size() <= kShown ? text.toString() : text.first(kShown).toString() + u'…';
}

enum class Kind { Text, Number, Flag, Colour, Divider };

struct Rule
{
    QString key;
    Kind kind = Kind::Text;
    int low = 0;
    int high = 0;
};

Rule Text(const QString& key) { return { key, Kind::Text }; }
Rule Number(const QString& key, int low, int high) { return { key, Kind::Number, low, high }; }

// The keys ReadPanelProps reads for a body of that kind, with what each may hold.
std::vector<Rule> PanelRules(const QString& body, bool gauge)
{
    const auto k = [&body](const char* suffix) { return body + QLatin1String(suffix); };
    if (!gauge)
        return { Text(k("_name")), { k("_bg_color"), Kind::Colour },
            { k("_fg_color"), Kind::Colour }, { k("_invert"), Kind::Flag } };
    return { Text(k("_name")), Text(k("_subname")), Text(k("_unit")), { k("_div"), Kind::Divider },
        Number(k("_factor"), -kMaxGaugeNumber, kMaxGaugeNumber),
        Number(k("_warn_val"), -kMaxGaugeNumber, kMaxGaugeNumber),
        Number(k("_alarm_val"), -kMaxGaugeNumber, kMaxGaugeNumber), { k("_warn_enb"), Kind::Flag },
        { k("_alarm_enb"), Kind::Flag }, Text(k("_cmd1hchart")), Text(k("_cmd12hchart")) };
}

struct TextSection
{
    QString name;
    int line = 0;
    QHash<QString, QString> values;
    QStringList keys;
    bool checked = false;
};

std::optional<int> Decimal(QStringView text)
{
    const bool negative = text.startsWith(u'-');
    const QStringView digits = negative ? text.sliced(1) : text;
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return negative ? -value : value;
}

bool KeyChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || c == u'_';
}

class Reader
{
public:
    QString error;

    bool Fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }

    bool Split(const QString& text);
    bool Check();

private:
    TextSection* Take(const QString& name);
    // Every key of s is one of rules, and each holds what its rule allows.
    bool CheckKeys(TextSection& s, const std::vector<Rule>& rules);
    // The number under key in s within low and high; def when s or the key is missing.
    std::optional<int> Count(TextSection* s, const QString& key, int low, int high, int def);
    bool CheckBox(const QString& page, int box, int type);

    QHash<QString, TextSection> m_sections;
    QStringList m_order;
};

bool Reader::Split(const QString& text)
{
    TextSection* current = nullptr;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int n = i + 1;
        if (HasControlChar(line))
            return Fail(QStringLiteral("wiersz %1 zawiera znak sterujący").arg(n));
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2);
            if (m_sections.contains(name))
                return Fail(QStringLiteral("sekcja [%1] powtórzona").arg(Quoted(name)));
            current = &m_sections[name];
            current->name = name;
            current->line = n;
            m_order << name;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        const QStringView key = QStringView(line).first(std::max<qsizetype>(equals, 0));
        if (key.isEmpty() || !std::all_of(key.begin(), key.end(), KeyChar))
            return Fail(
                QStringLiteral("wiersz %1 nie jest ani sekcją, ani kluczem=wartością").arg(n));
        if (!current)
            return Fail(QStringLiteral("wiersz %1: klucz przed pierwszą sekcją").arg(n));
        const QString name = key.toString();
        if (current->values.contains(name))
            return Fail(QStringLiteral("[%1] %2 powtórzony").arg(Quoted(current->name), name));
        current->values.insert(
            name, Ini::TrimBlanks(QStringView(line).sliced(equals + 1)).toString());
        current->keys << name;
    }
    return true;
}

TextSection* Reader::Take(const QString& name)
{
    const auto found = m_sections.find(name);
    if (found == m_sections.end())
        return nullptr;
    found->checked = true;
    return &*found;
}

bool Reader::CheckKeys(TextSection& s, const std::vector<Rule>& rules)
{
    for (const QString& key : s.keys) {
        const auto rule = std::find_if(
            rules.begin(), rules.end(), [&key](const Rule& r) { return r.key == key; });
        if (rule == rules.end())
            return Fail(QStringLiteral("[%1] nieznany klucz %2").arg(s.name, Quoted(key)));
        const QString& value = s.values[key];
        const auto where = QStringLiteral("[%1] %2=%3").arg(s.name, key, Quoted(value));
        switch (rule->kind) {
        case Kind::Text:
            if (value.size() > kMaxLayoutText)
                return Fail(QStringLiteral("[%1] %2: tekst dłuższy niż %3 znaków")
                                .arg(s.name, key)
                                .arg(kMaxLayoutText));
            break;
        case Kind::Number: {
            const std::optional<int> number = Decimal(value);
            if (!number || *number < rule->low || *number > rule->high)
                return Fail(QStringLiteral("%1: poza zakresem %2..%3")
                                .arg(where)
                                .arg(rule->low)
                                .arg(rule->high));
            break;
        }
        case Kind::Flag:
            if (value != u"0" && value != u"1")
                return Fail(where + QStringLiteral(": dozwolone tylko 0 i 1"));
            break;
        case Kind::Colour: {
            const std::optional<int> colour = Decimal(value);
            if (!colour || *colour < 0 || *colour > kMaxColour)
                return Fail(where + QStringLiteral(": kolor poza zakresem 0..%1").arg(kMaxColour));
            break;
        }
        case Kind::Divider: {
            const std::optional<int> d = Decimal(value);
            if (!d || (*d != 1 && *d != 10 && *d != 100 && *d != 1000))
                return Fail(where + QStringLiteral(": dzielnik może być 1, 10, 100 lub 1000"));
            break;
        }
        }
    }
    return true;
}

std::optional<int> Reader::Count(TextSection* s, const QString& key, int low, int high, int def)
{
    if (!s || !s->values.contains(key))
        return def;
    const std::optional<int> n = Decimal(s->values[key]);
    if (!n || *n < low || *n > high) {
        Fail(QStringLiteral("[%1] %2=%3: poza zakresem %4..%5")
                 .arg(s->name, key, Quoted(s->values[key]))
                 .arg(low)
                 .arg(high));
        return std::nullopt;
    }
    return n;
}

bool Reader::CheckBox(const QString& page, int box, int type)
{
    const QString boxName = GroupBoxName(page, box);
    TextSection* s = Take(SetSection(kSet, boxName));
    if (!s)
        return true;
    const bool gauges = type == GbxGauges;
    const std::optional<int> count = Count(s, kCount, 0, gauges ? kMaxGauges : kMaxPorts, 0);
    if (!count)
        return false;
    std::vector<Rule> rules { Number(kCount, 0, gauges ? kMaxGauges : kMaxPorts) };
    for (int k = 0; k < *count; ++k) {
        const std::vector<Rule> panel = PanelRules(PanelBodyName(boxName, type, k), gauges);
        rules.insert(rules.end(), panel.begin(), panel.end());
    }
    return CheckKeys(*s, rules);
}

bool Reader::Check()
{
    TextSection* set = Take(kSet);
    if (!set || !set->values.contains(kCount))
        return Fail(QStringLiteral("brak sekcji [%1] z liczbą stron CNT").arg(kSet));
    const std::optional<int> pages = Count(set, kCount, 1, kMaxPages, 0);
    if (!pages || !CheckKeys(*set, { Number(kCount, 1, kMaxPages) }))
        return false;
    for (int j = 0; j < *pages; ++j) {
        const QString sheet = PageSheetName(j);
        TextSection* page = Take(SetSection(kSet, sheet));
        const std::optional<int> boxes
            = Count(page, QStringLiteral("GbxCnt"), 0, kMaxGroupBoxes, 0);
        if (!boxes)
            return false;
        std::vector<Rule> rules { Text(QStringLiteral("name")),
            Number(QStringLiteral("GbxCnt"), 0, kMaxGroupBoxes) };
        std::vector<int> types;
        for (int k = 0; k < *boxes; ++k) {
            rules.push_back(Number(Numbered("GbxAddr", k), 0, kMaxAddress));
            rules.push_back(Number(Numbered("GbxType", k), GbxInputs, GbxGauges));
            rules.push_back(Text(Numbered("GbxCaption", k)));
            const std::optional<int> type
                = Count(page, Numbered("GbxType", k), GbxInputs, GbxGauges, GbxInputs);
            if (!type)
                return false;
            types.push_back(*type);
        }
        if (page && !CheckKeys(*page, rules))
            return false;
        // The page editor puts a box of gauges on a page of its own: it takes the page's height.
        if (types.size() > 1
            && std::find(types.begin(), types.end(), int(GbxGauges)) != types.end())
            return Fail(QStringLiteral("[%1]: skrzynka pomiarów musi być sama na stronie")
                            .arg(SetSection(kSet, sheet)));
        for (int k = 0; k < *boxes; ++k) {
            if (!CheckBox(sheet, k, types[size_t(k)]))
                return false;
        }
    }
    // What no page or box above claimed: another set's, or a page or box beyond the counts.
    for (const QString& name : m_order) {
        if (!m_sections[name].checked)
            return Fail(QStringLiteral("nieznana sekcja [%1]").arg(Quoted(name)));
    }
    return true;
}

void Put(QStringList& lines, const QString& key, const QString& value)
{
    lines << key + u'=' + value;
}

}

QString LayoutText(const std::vector<LayoutPage>& pages)
{
    QStringList lines { u'[' + kSet + u']' };
    Put(lines, kCount, QString::number(pages.size()));
    for (const LayoutPage& page : pages) {
        lines << QString() << u'[' + SetSection(kSet, page.sheetName) + u']';
        Put(lines, QStringLiteral("name"), page.name);
        Put(lines, QStringLiteral("GbxCnt"), QString::number(page.boxes.size()));
        for (int k = 0; k < int(page.boxes.size()); ++k) {
            const TGbx& box = page.boxes[size_t(k)].box;
            Put(lines, Numbered("GbxAddr", k), QString::number(box.address));
            Put(lines, Numbered("GbxType", k), QString::number(box.type));
            Put(lines, Numbered("GbxCaption", k), box.caption);
        }
        for (const LayoutBox& box : page.boxes) {
            lines << QString() << u'[' + SetSection(kSet, box.box.name) + u']';
            Put(lines, kCount, QString::number(box.panels.size()));
            for (const LayoutPanel& panel : box.panels)
                ForEachPanelValue(panel.bodyName, panel.props,
                    [&lines](const QString& key, const QString& value) { Put(lines, key, value); });
        }
    }
    return lines.join(u'\n');
}

LayoutTextReading ReadLayoutText(const QString& text)
{
    LayoutTextReading reading;
    if (text.toUtf8().size() > kMaxLayoutTextBytes) {
        reading.error = QStringLiteral("pulpit większy niż %1 KiB").arg(kMaxLayoutTextBytes / 1024);
        return reading;
    }
    Reader reader;
    if (!reader.Split(text) || !reader.Check()) {
        reading.error = reader.error;
        return reading;
    }
    const IniReading ini = IniReading::OfText(text);
    reading.pages = ReadStoredLayout(ini, ini, kSet);
    return reading;
}
