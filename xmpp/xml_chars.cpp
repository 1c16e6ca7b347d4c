// SPDX-License-Identifier: GPL-3.0-or-later
// Characters, names and references of XML as the stream reader meets them in raw UTF-8 bytes.
#include "xmpp/xml_chars.h"

#include "xmpp/xml_element.h"

#include <cstring>

namespace {

bool NameStartChar(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
        || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D)
        || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF)
        || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
        || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool NameChar(char32_t c)
{
    return NameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7
        || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}

namespace XmlChars {

// Room for a character reference written with leading zeros.
constexpr qsizetype kMaxReference = 32;

QString Utf8(const uchar* bytes, qsizetype size)
{
    // fromUtf8 drops a byte order mark at the start, but inside a stream U+FEFF is a character
    // like any other, and a run of text may begin with it.
    qsizetype marks = 0;
    while (size - 3 * marks >= 3 && std::memcmp(bytes + 3 * marks, "\xEF\xBB\xBF", 3) == 0)
        ++marks;
    const char* rest = reinterpret_cast<const char*>(bytes + 3 * marks);
    if (marks == 0)
        return QString::fromUtf8(rest, size);
    QString out(marks, QChar(0xFEFF));
    out += QString::fromUtf8(rest, size - 3 * marks);
    return out;
}

void AppendUcs4(QString& out, char32_t c)
{
    if (c < 0x10000) {
        out += QChar(char16_t(c));
    } else {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    }
}

int Utf8Sequence(const uchar* p, const uchar* end, char32_t* decoded)
{
    const uchar lead = p[0];
    int size;
    char32_t c;
    char32_t least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
        c = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        c = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        c = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    for (int i = 1; i < size; ++i) {
        if (p + i >= end)
            return -1;
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < least || !AllowedXmlChar(c))
        return 0;
    if (decoded)
        *decoded = c;
    return size;
}

qsizetype NameLength(const uchar* p, const uchar* end)
{
    const uchar* q = p;
    while (q < end) {
        char32_t c = *q;
        int size = 1;
        if (c >= 0x80) {
            size = Utf8Sequence(q, end, &c);
            if (size <= 0)
                break;
        }
        if (q == p ? !NameStartChar(c) : !NameChar(c))
            break;
        q += size;
    }
    return q - p;
}

qsizetype PrefixColon(const uchar* name, qsizetype size)
{
    const void* found = std::memchr(name, ':', size);
    if (!found)
        return -1;
    const qsizetype colon = static_cast<const uchar*>(found) - name;
    if (colon == 0 || colon == size - 1 || std::memchr(name + colon + 1, ':', size - colon - 1))
        return -2;
    return colon;
}

bool SameName(const QString& name, const uchar* bytes, qsizetype size)
{
    if (name.size() == size) {
        qsizetype i = 0;
        for (; i < size && bytes[i] < 0x80; ++i) {
            if (name[i].unicode() != bytes[i])
                return false;
        }
        if (i == size)
            return true;
    }
    return name == Utf8(bytes, size);
}

qsizetype ReadReference(const uchar* p, const uchar* end, char32_t& c)
{
    const uchar* semicolon = p + 1;
    for (;; ++semicolon) {
        if (semicolon == end)
            return end - p <= kMaxReference ? -1 : 0;
        if (*semicolon == ';')
            break;
        // Nothing but letters, digits and '#' can come before the ';'.
        const uchar lower = *semicolon | 0x20;
        const bool word = (lower >= 'a' && lower <= 'z') || (*semicolon >= '0' && *semicolon <= '9')
            || *semicolon == '#';
        if (!word || semicolon - p >= kMaxReference)
            return 0;
    }
    const uchar* name = p + 1;
    const qsizetype size = semicolon - name;
    if (SameBytes(name, size, "lt")) {
        c = '<';
    } else if (SameBytes(name, size, "gt")) {
        c = '>';
    } else if (SameBytes(name, size, "amp")) {
        c = '&';
    } else if (SameBytes(name, size, "apos")) {
        c = '\'';
    } else if (SameBytes(name, size, "quot")) {
        c = '"';
    } else if (size >= 2 && name[0] == '#') {
        const bool hex = name[1] == 'x';
        qsizetype i = hex ? 2 : 1;
        if (i == size)
            return 0;
        char32_t value = 0;
        for (; i < size; ++i) {
            const uchar d = name[i];
            const uchar lower = d | 0x20;
            char32_t digit;
            if (d >= '0' && d <= '9')
                digit = d - '0';
            else if (hex && lower >= 'a' && lower <= 'f')
                digit = lower - 'a' + 10;
            else
                return 0;
            value = value * (hex ? 16 : 10) + digit;
            if (value > 0x10FFFF)
                return 0;
        }
        if (!AllowedXmlChar(value))
            return 0;
        c = value;
    } else {
        return 0;
    }
    return semicolon + 1 - p;
}

bool IsDeclaration(const uchar* name, qsizetype size)
{
    return size >= 5 && std::memcmp(name, "xmlns", 5) == 0 && (size == 5 || name[5] == ':');
}

}
