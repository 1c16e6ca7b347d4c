// SPDX-License-Identifier: GPL-3.0-or-later
// One parse of each settings file shared by all reads while the file on disk stays as it was.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class IniParsedSection
{
public:
    QHash<QString, QString> values;
    // Spelt as in the file, for ReadSection; the hash above is keyed by the folded names.
    QStringList keys;
};

class IniParsedFile
{
public:
    QHash<QString, std::shared_ptr<const IniParsedSection>> sections;
    QStringList sectionNames;
};

namespace Ini {

struct Document;

// Case folding gives one string for exactly the names that compare equal without regard to case,
// so a hash keyed by it finds what a case-insensitive search of the lines would find.
QString FoldedName(const QString& name);

// The sections and keys of a document as reads see them: the first of duplicates wins.
std::shared_ptr<const IniParsedFile> IndexDocument(const Document& doc);
// The file as it is now; empty when it is missing, unreadable or too large.
std::shared_ptr<const IniParsedFile> CachedParse(const QString& fileName);
// Frees the parse of a file we have just rewritten.
void ForgetParse(const QString& fileName);
void SetTooLargeHandler(std::function<void(const QString&)> handler);

}
