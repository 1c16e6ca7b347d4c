// SPDX-License-Identifier: GPL-3.0-or-later
// INI files as line lists: reading them in, the edits a write makes, and writing them out.
#include "platform/ini_document.h"

#include "platform/cp1250.h"
#include "platform/ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <optional>

namespace {

using namespace Ini;

const QByteArray utf8Bom("\xEF\xBB\xBF");

// Only ASCII blanks: a no-break space (0xA0 in Windows-1250) may be meant as part of a value.
bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; }

bool SameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

Line ParseLine(const QString& text)
{
    Line line;
    line.text = text;
    const QStringView trimmed = TrimBlanks(text);
    if (trimmed.isEmpty()) {
        line.kind = LineKind::Blank;
        return line;
    }
    if (trimmed.front() == u';' || trimmed.front() == u'#') {
        line.kind = LineKind::Comment;
        return line;
    }
    if (trimmed.front() == u'[') {
        // The last bracket, as Windows does, so a name may itself contain "]".
        const qsizetype close = trimmed.lastIndexOf(u']');
        if (close > 0) {
            line.kind = LineKind::Section;
            line.name = TrimBlanks(trimmed.mid(1, close - 1)).toString();
            return line;
        }
    }
    const qsizetype equals = text.indexOf(u'=');
    if (equals >= 0) {
        const QStringView key = TrimBlanks(QStringView(text).left(equals));
        if (!key.isEmpty()) {
            line.kind = LineKind::Key;
            line.name = key.toString();
            line.valueStart = equals + 1;
            while (line.valueStart < text.size() && IsBlank(text[line.valueStart]))
                ++line.valueStart;
            return line;
        }
    }
    line.kind = LineKind::Other;
    return line;
}

// Empty when the file exists but cannot be read; a missing file is an empty document.
std::optional<Document> Load(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.exists())
            return std::nullopt;
        return Document {};
    }
    return Parse(file.readAll());
}

qsizetype FirstSection(const Document& doc, QStringView section)
{
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const Line& line = doc.lines[i];
        if (line.kind == LineKind::Section && SameName(line.name, section))
            return i;
    }
    return -1;
}

qsizetype SectionEnd(const Document& doc, qsizetype header)
{
    qsizetype i = header + 1;
    while (i < doc.lines.size() && doc.lines[i].kind != LineKind::Section)
        ++i;
    return i;
}

// Blank lines and comments closing a section usually introduce the next one, so they are left
// in front of it when keys are added to or removed with this section.
qsizetype ContentEnd(const Document& doc, qsizetype header)
{
    qsizetype end = SectionEnd(doc, header);
    while (end > header + 1
        && (doc.lines[end - 1].kind == LineKind::Blank
            || doc.lines[end - 1].kind == LineKind::Comment))
        --end;
    return end;
}

}

namespace Ini {

QStringView TrimBlanks(QStringView text)
{
    while (!text.isEmpty() && IsBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && IsBlank(text.back()))
        text.chop(1);
    return text;
}

QString ValueOf(const Line& line)
{
    return TrimBlanks(QStringView(line.text).mid(line.valueStart)).toString();
}

Document Parse(const QByteArray& bytes)
{
    Document doc;
    doc.bytes = bytes;
    const qsizetype firstBreak = bytes.indexOf('\n');
    doc.crlf = firstBreak < 0 || (firstBreak > 0 && bytes[firstBreak - 1] == '\r');

    QString text;
    if (bytes.startsWith(utf8Bom)) {
        text = QString::fromUtf8(QByteArrayView(bytes).sliced(utf8Bom.size()));
        doc.encoding = Encoding::Utf8WithBom;
    } else {
        // Polish capitals in Windows-1250 can pass for UTF-8 ("DÓŁ" is 44 D3 A3, "Dӣ" in
        // UTF-8): a file that decodes to a character Windows-1250 lacks was written in it.
        if (Cp1250::LooksLikeUtf8(bytes))
            text = QString::fromUtf8(bytes);
        if (!text.isEmpty() && Cp1250::Encode(text))
            doc.encoding = Encoding::Utf8;
        else
            text = Cp1250::Decode(bytes);
    }

    QStringList parts = text.split(u'\n');
    // The break after the last line does not start another line.
    const bool brokenAtEnd = parts.last().isEmpty();
    if (brokenAtEnd)
        parts.removeLast();
    doc.lines.reserve(parts.size());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString& part = parts[i];
        const bool cr = part.endsWith(u'\r');
        if (cr)
            part.chop(1);
        Line line = ParseLine(part);
        if (i + 1 < parts.size() || brokenAtEnd) {
            line.lineBreak = cr ? QStringLiteral("\r\n") : QStringLiteral("\n");
        } else {
            line.lastInFile = true;
            if (cr)
                line.lineBreak = QStringLiteral("\r");
        }
        doc.lines.append(std::move(line));
    }
    return doc;
}

Document LoadForReading(const QString& fileName) { return Load(fileName).value_or(Document {}); }

// Writing on top of a file we could not read would throw its content away.
Document LoadForWriting(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (info.isFile() && info.size() > kMaxIniFileSize)
        throw EIniFileException(fileName, IniFileTooLargeText(fileName));
    std::optional<Document> doc = Load(fileName);
    if (!doc)
        throw EIniFileException(fileName);
    return *doc;
}

QStringList SectionNames(const Document& doc)
{
    QStringList names;
    for (const Line& line : doc.lines) {
        if (line.kind == LineKind::Section)
            names.append(line.name);
    }
    return names;
}

void SetValue(Document& doc, const QString& section, const QString& key, const QString& value)
{
    const QString name = TrimBlanks(section).toString();
    const QString wanted = TrimBlanks(key).toString();
    // A line break would end the line early and turn the rest of the value into another line.
    QString text = value;
    text.replace(u'\r', u' ').replace(u'\n', u' ');

    const qsizetype header = FirstSection(doc, name);
    if (header < 0) {
        doc.lines.append(ParseLine(u'[' + name + u']'));
        doc.lines.append(ParseLine(wanted + u'=' + text));
        return;
    }
    const qsizetype end = SectionEnd(doc, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        Line& line = doc.lines[i];
        if (line.kind == LineKind::Key && SameName(line.name, wanted)) {
            // Keeps the key's spelling, the blanks around "=" and the line's break as the user
            // wrote them.
            const QString lineBreak = line.lineBreak;
            line = ParseLine(line.text.left(line.valueStart) + text);
            line.lineBreak = lineBreak;
            return;
        }
    }
    doc.lines.insert(ContentEnd(doc, header), ParseLine(wanted + u'=' + text));
}

void EraseSection(Document& doc, const QString& section)
{
    const QStringView name = TrimBlanks(section);
    qsizetype header;
    while ((header = FirstSection(doc, name)) >= 0)
        doc.lines.remove(header, ContentEnd(doc, header) - header);
}

void DeleteKey(Document& doc, const QString& section, const QString& key)
{
    const QStringView name = TrimBlanks(section);
    const QStringView wanted = TrimBlanks(key);
    bool inSection = false;
    for (qsizetype i = 0; i < doc.lines.size();) {
        const Line& line = doc.lines[i];
        if (line.kind == LineKind::Section)
            inSection = SameName(line.name, name);
        if (inSection && line.kind == LineKind::Key && SameName(line.name, wanted))
            doc.lines.remove(i);
        else
            ++i;
    }
}

QByteArray Serialize(const Document& doc)
{
    const QString usualBreak = doc.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const Line& line = doc.lines[i];
        const bool atEnd = i + 1 == doc.lines.size();
        text += line.text;
        if (line.lastInFile && atEnd)
            text += line.lineBreak;
        else if (line.lineBreak.isEmpty())
            text += usualBreak;
        else if (line.lineBreak == u"\r" && !atEnd)
            // A line now follows the lone carriage return the file ended in.
            text += QStringLiteral("\r\n");
        else
            text += line.lineBreak;
    }
    if (doc.encoding == Encoding::Utf8WithBom)
        return utf8Bom + text.toUtf8();
    std::optional<QByteArray> windows1250 = Cp1250::Encode(text);
    if (!windows1250)
        return utf8Bom + text.toUtf8();
    return doc.encoding == Encoding::Utf8 ? text.toUtf8() : *windows1250;
}

}
