// SPDX-License-Identifier: GPL-3.0-or-later
// Characters, names and references of XML as the stream reader meets them in raw UTF-8 bytes.
#pragma once

#include <QString>
#include <cstring>

namespace XmlChars {

inline bool IsSpace(uchar c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline bool SameBytes(const uchar* bytes, qsizetype size, const char* text)
{
    return qsizetype(std::strlen(text)) == size && std::memcmp(bytes, text, size) == 0;
}

QString Utf8(const uchar* bytes, qsizetype size);
void AppendUcs4(QString& out, char32_t c);
// The length of the UTF-8 sequence at p (a byte from 0x80 up): 0 when it is not well-formed
// UTF-8 or not a character XML allows, -1 when the bytes end inside it.
int Utf8Sequence(const uchar* p, const uchar* end, char32_t* decoded);
// The length of the XML name at p, 0 when none starts there.
qsizetype NameLength(const uchar* p, const uchar* end);
// Where the prefix of a qualified name ends: -1 without one, -2 when the name is no QName
// (an empty part, or two colons).
qsizetype PrefixColon(const uchar* name, qsizetype size);
bool SameName(const QString& name, const uchar* bytes, qsizetype size);
// The entity or character reference at p (an '&'): its length with the ';', 0 when it is none
// XML knows without a DTD or names a character XML forbids, -1 when the bytes end first.
qsizetype ReadReference(const uchar* p, const uchar* end, char32_t& c);
// "xmlns" or "xmlns:prefix": a namespace declaration rather than an attribute.
bool IsDeclaration(const uchar* name, qsizetype size);

}
