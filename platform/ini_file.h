// SPDX-License-Identifier: GPL-3.0-or-later
// INI files as the application keeps them: each call sees the file as it is on disk now.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

// Raised when the system refuses a write, or the file is too large to be touched; the running
// command stops and the text, which names the file, is shown to the user.
class EIniFileException : public std::runtime_error
{
public:
    explicit EIniFileException(const QString& fileName);
    EIniFileException(const QString& fileName, const QString& message);
    QString Message() const;
};

// A settings file larger than this is refused: it reads as empty and is not rewritten. Its
// parse would take many times its size, and reads would have to parse it again whenever the
// cache let it go; real settings files are a few kilobytes.
constexpr qint64 kMaxIniFileSize = 16 * 1024 * 1024;
// What the user is told about a file that was refused.
QString IniFileTooLargeText(const QString& fileName);
// Called once for every change of a file that reads find too large, on the reading thread and
// outside any lock, with IniFileTooLargeText; the window shows it. Empty: nobody is told.
void SetIniFileTooLargeHandler(std::function<void(const QString& text)> handler);

class IniParsedSection;
class IniParsedFile;
namespace Ini {
struct Document;
}

// One look at the file for many keys of one section; names compare without regard to case. It
// holds the values as they were when it was read and never looks at the file again.
class IniSectionValues
{
public:
    IniSectionValues();

    QString String(const QString& key, const QString& def) const;
    // Same rules as IniFile::ReadInteger and IniFile::ReadBool.
    int Integer(const QString& key, int def) const;
    bool Bool(const QString& key, bool def) const;
    bool Has(const QString& key) const;
    // True when both came from the same reading of the same section: the file has not changed
    // in between (as far as that section goes), so anything derived from one holds for the
    // other. A changed file is read anew and never compares the same as before.
    bool SameReading(const IniSectionValues& other) const { return m_section == other.m_section; }

private:
    friend class IniFile;
    friend class IniReading;
    explicit IniSectionValues(std::shared_ptr<const IniParsedSection> section);
    const QString* Find(const QString& key) const;

    std::shared_ptr<const IniParsedSection> m_section;
};

// One look at the file for many sections, for work that reads several of them at one moment.
class IniReading
{
public:
    IniReading();
    // Text in the form of an INI file, read as a file holding it would be.
    static IniReading OfText(const QString& text);
    IniSectionValues Section(const QString& section) const;
    // True when both came from one parse of the file: it has not changed in between.
    bool SameReading(const IniReading& other) const { return m_file == other.m_file; }

private:
    friend class IniFile;
    explicit IniReading(std::shared_ptr<const IniParsedFile> file);

    std::shared_ptr<const IniParsedFile> m_file;
};

// Each call looks at the file again, so an edit made by hand between two calls is seen by the
// second. Reads share one parse of a file per process while the file stays unchanged, so many
// small reads of a large file cost little. Section and key names compare without regard to letter
// case; blanks around names and values are trimmed; the first of duplicate keys wins; comments and
// lines we do not understand survive a rewrite. Text is Windows-1250 on disk, or UTF-8 with or
// without a BOM, and a rewrite keeps the encoding the file was read in (a value that needs a
// character Windows-1250 lacks makes it UTF-8 with a BOM). A write replaces the file atomically.
class IniFile
{
public:
    explicit IniFile(const QString& fileName);

    const QString& FileName() const { return m_fileName; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Decimal, or hexadecimal with a "0x" or "$" prefix; anything else reads as def.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // Any integer but 0 is true; a value that is no integer reads as def.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // Keys of a section in file order, each once, as written in the file.
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSections() const;
    IniSectionValues ReadSectionValues(const QString& section) const;
    IniReading Read() const;

    // Writes throw EIniFileException when the file cannot be replaced; the old file stays whole.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);
    // Many changes as one write: edit changes the file's lines, then the file is replaced once
    // (not at all when nothing changed). Returns the file's bytes from before, empty for a file
    // that was not there.
    QByteArray Edit(const std::function<void(Ini::Document& doc)>& edit);

private:
    QString m_fileName;
};
