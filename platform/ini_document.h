// SPDX-License-Identifier: GPL-3.0-or-later
// An INI file as a list of lines, so a rewrite keeps everything it does not touch as it was.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace Ini {

enum class LineKind { Blank, Comment, Section, Key, Other };

struct Line
{
    QString text;
    LineKind kind = LineKind::Other;
    QString name;
    qsizetype valueStart = 0;
    // The break the line ended with in the file, written back as it was, so a file with mixed
    // breaks or stray carriage returns does not change at every rewrite; empty for a line of our
    // own, which takes the file's usual break.
    QString lineBreak;
    // The file's last line, with no line feed after it: written back so (with the lone carriage
    // return it may end in, kept in lineBreak) for as long as it stays last.
    bool lastInFile = false;
};

// What a file was read as, and so is written back as: a Linux user's UTF-8 file must not turn
// into Windows-1250 under their other programs at the first change Kivotec makes.
enum class Encoding { Windows1250, Utf8, Utf8WithBom };

struct Document
{
    QList<Line> lines;
    bool crlf = true;
    // A new file is Windows-1250, as the Windows program writes it.
    Encoding encoding = Encoding::Windows1250;
    // What the document was read from: a rewrite that would give the same bytes is left undone.
    QByteArray bytes;
};

QStringView TrimBlanks(QStringView text);
QString ValueOf(const Line& line);

Document Parse(const QByteArray& bytes);
// A file that exists but cannot be read reads as an empty document.
Document LoadForReading(const QString& fileName);
// Throws EIniFileException for a file that cannot be read or is too large.
Document LoadForWriting(const QString& fileName);

// The names of the document's sections, as written, in file order (each time it appears).
QStringList SectionNames(const Document& doc);

void SetValue(Document& doc, const QString& section, const QString& key, const QString& value);
void EraseSection(Document& doc, const QString& section);
void DeleteKey(Document& doc, const QString& section, const QString& key);

// In the document's encoding. A character Windows-1250 lacks makes a Windows-1250 file UTF-8
// with a BOM, and gives a UTF-8 file without one a BOM: without it such a file would be read
// back as Windows-1250.
QByteArray Serialize(const Document& doc);

}
