// INI files as the application keeps them: read or written on every use, never cached.
#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

// Raised when the system refuses a write; the running command stops and the text, which names
// the file, is shown to the user.
class EIniFileException : public std::runtime_error
{
public:
    explicit EIniFileException(const QString& fileName);
    QString Message() const;
};

// Each call opens the file, does its work and closes it again, so an edit made by hand between
// two calls is seen by the second. Section and key names compare without regard to letter case;
// blanks around names and values are trimmed; the first of duplicate keys wins; comments and
// lines we do not understand survive a rewrite. Text is Windows-1250 on disk, or UTF-8 with a BOM
// when a value needs a character Windows-1250 lacks. A write replaces the file atomically.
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

    // Writes throw EIniFileException when the file cannot be replaced; the old file stays whole.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

private:
    QString m_fileName;
};
