// SPDX-License-Identifier: GPL-3.0-or-later
// The INI calls the application makes: reads from the shared parse, writes by rewriting the file.
#include "platform/ini_file.h"

#include "platform/file_replace.h"
#include "platform/ini_cache.h"
#include "platform/ini_document.h"

#include <QFileInfo>
#include <optional>

namespace {

std::optional<int> ParseHex(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        int digit;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + digit;
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    // Eight hex digits are a 32-bit pattern, as Delphi reads them: "$FFFFFFFF" is -1.
    return static_cast<int>(static_cast<quint32>(value));
}

std::optional<int> ParseDecimal(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<int> ParseInteger(QStringView text)
{
    if (text.startsWith(u"0x", Qt::CaseInsensitive))
        return ParseHex(text.mid(2));
    if (text.startsWith(u'$'))
        return ParseHex(text.mid(1));
    return ParseDecimal(text);
}

int IntegerOr(const QString* value, int def)
{
    if (!value)
        return def;
    return ParseInteger(*value).value_or(def);
}

bool BoolOr(const QString* value, bool def)
{
    if (!value)
        return def;
    const std::optional<int> number = ParseInteger(*value);
    return number ? *number != 0 : def;
}

void Save(const QString& fileName, const Ini::Document& doc)
{
    const QByteArray bytes = Ini::Serialize(doc);
    // Also keeps a no-op edit from creating a missing file or failing on a read-only one.
    if (bytes == doc.bytes)
        return;
    const bool written = ReplaceFileWhole(fileName, bytes);
    // The file's new stamp would show the change anyway; this only frees the old parse early.
    Ini::ForgetParse(fileName);
    if (!written)
        throw EIniFileException(fileName);
}

std::shared_ptr<const IniParsedSection> SectionOf(
    const IniParsedFile& parsed, const QString& section)
{
    return parsed.sections.value(Ini::FoldedName(section));
}

}

EIniFileException::EIniFileException(const QString& fileName)
    : std::runtime_error(QStringLiteral("Unable to write to %1").arg(fileName).toStdString())
{
}

EIniFileException::EIniFileException(const QString&, const QString& message)
    : std::runtime_error(message.toStdString())
{
}

QString EIniFileException::Message() const { return QString::fromUtf8(what()); }

QString IniFileTooLargeText(const QString& fileName)
{
    return QStringLiteral("Plik ustawień %1 jest większy niż 16 MB, więc nie zostanie wczytany "
                          "ani zmieniony. Zmniejsz go lub usuń.")
        .arg(QFileInfo(fileName).fileName());
}

void SetIniFileTooLargeHandler(std::function<void(const QString& text)> handler)
{
    Ini::SetTooLargeHandler(std::move(handler));
}

IniFile::IniFile(const QString& fileName)
    : m_fileName(fileName)
{
}

IniSectionValues::IniSectionValues() = default;

IniSectionValues::IniSectionValues(std::shared_ptr<const IniParsedSection> section)
    : m_section(std::move(section))
{
}

const QString* IniSectionValues::Find(const QString& key) const
{
    if (!m_section)
        return nullptr;
    const auto found = m_section->values.constFind(Ini::FoldedName(key));
    return found == m_section->values.cend() ? nullptr : &*found;
}

QString IniSectionValues::String(const QString& key, const QString& def) const
{
    const QString* value = Find(key);
    return value ? *value : def;
}

int IniSectionValues::Integer(const QString& key, int def) const
{
    return IntegerOr(Find(key), def);
}

bool IniSectionValues::Bool(const QString& key, bool def) const { return BoolOr(Find(key), def); }

bool IniSectionValues::Has(const QString& key) const { return Find(key) != nullptr; }

IniReading::IniReading() = default;

IniReading::IniReading(std::shared_ptr<const IniParsedFile> file)
    : m_file(std::move(file))
{
}

IniSectionValues IniReading::Section(const QString& section) const
{
    return m_file ? IniSectionValues(SectionOf(*m_file, section)) : IniSectionValues();
}

IniReading IniReading::OfText(const QString& text)
{
    // With its mark, so that no character is taken for Windows-1250.
    return IniReading(Ini::IndexDocument(Ini::Parse("\xEF\xBB\xBF" + text.toUtf8())));
}

IniReading IniFile::Read() const { return IniReading(Ini::CachedParse(m_fileName)); }

IniSectionValues IniFile::ReadSectionValues(const QString& section) const
{
    return IniSectionValues(SectionOf(*Ini::CachedParse(m_fileName), section));
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    return ReadSectionValues(section).String(key, def);
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    return ReadSectionValues(section).Integer(key, def);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadSectionValues(section).Bool(key, def);
}

bool IniFile::SectionExists(const QString& section) const
{
    return Ini::CachedParse(m_fileName)->sections.contains(Ini::FoldedName(section));
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    return ReadSectionValues(section).Has(key);
}

QStringList IniFile::ReadSection(const QString& section) const
{
    const std::shared_ptr<const IniParsedSection> found
        = SectionOf(*Ini::CachedParse(m_fileName), section);
    return found ? found->keys : QStringList();
}

QStringList IniFile::ReadSections() const { return Ini::CachedParse(m_fileName)->sectionNames; }

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    Ini::Document doc = Ini::LoadForWriting(m_fileName);
    Ini::SetValue(doc, section, key, value);
    Save(m_fileName, doc);
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::EraseSection(const QString& section)
{
    Ini::Document doc = Ini::LoadForWriting(m_fileName);
    Ini::EraseSection(doc, section);
    Save(m_fileName, doc);
}

QByteArray IniFile::Edit(const std::function<void(Ini::Document& doc)>& edit)
{
    Ini::Document doc = Ini::LoadForWriting(m_fileName);
    const QByteArray before = doc.bytes;
    edit(doc);
    Save(m_fileName, doc);
    return before;
}

void IniFile::DeleteKey(const QString& section, const QString& key)
{
    Ini::Document doc = Ini::LoadForWriting(m_fileName);
    Ini::DeleteKey(doc, section, key);
    Save(m_fileName, doc);
}
