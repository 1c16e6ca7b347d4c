// An INI file as a list of lines, so a rewrite keeps everything it does not touch as it was.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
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
};

struct Document
{
    QList<Line> lines;
    bool crlf = true;
    // What the document was read from: a rewrite that would give the same bytes is left undone.
    QByteArray bytes;
};

QStringView trimBlanks(QStringView text);
QString valueOf(const Line& line);

Document parse(const QByteArray& bytes);
// A file that exists but cannot be read reads as an empty document.
Document loadForReading(const QString& fileName);
// Throws EIniFileException for a file that cannot be read or is too large.
Document loadForWriting(const QString& fileName);

void setValue(Document& doc, const QString& section, const QString& key, const QString& value);
void eraseSection(Document& doc, const QString& section);
void deleteKey(Document& doc, const QString& section, const QString& key);

// Windows-1250, or UTF-8 with a BOM when the text has a character Windows-1250 lacks.
QByteArray serialize(const Document& doc);
// Replaces the file as a whole or not at all.
bool replaceFile(const QString& fileName, const QByteArray& bytes);

}
