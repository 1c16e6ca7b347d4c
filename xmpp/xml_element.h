// SPDX-License-Identifier: GPL-3.0-or-later
// Stanza trees as the reader hands them over, and the escaping of what we write.
#pragma once

#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

struct XmlElement;

struct XmlAttribute
{
    // As written, prefix included ("xml:lang"); namespace declarations are kept here too.
    QString qualifiedName;
    QString value;
};

// A child is either an element or a run of character data.
struct XmlNode
{
    std::unique_ptr<XmlElement> element;
    QString text;
};

struct XmlElement
{
    QString name;
    QString qualifiedName;
    QString ns;
    std::vector<XmlAttribute> attributes;
    std::vector<XmlNode> children;

    QString Attribute(QStringView qualifiedName) const;
    // The first child element of that name (and namespace, unless ns is empty).
    const XmlElement* Child(QStringView name, QStringView ns = {}) const;
    // Character data directly inside, entities decoded.
    QString Text() const;
    // Text of the first child element of that name, empty when there is none.
    QString ChildText(QStringView name) const;
    // The markup of the children, escaped again; attributes single-quoted.
    QString InnerXml() const;
    // Attributes as " name='value'" pieces.
    QString AttributeText() const;
    void AppendAttributes(QString& out) const;
    void AppendXml(QString& out) const;
    // About the length of the element's markup, for reserving room.
    qsizetype XmlSizeHint() const;
};

// The characters XML 1.0 allows in a document.
constexpr bool AllowedXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Escapes the five XML specials and drops every character XML 1.0 forbids, so nothing we write
// can make a server close the stream.
QString EscapeXml(QStringView text);
// A message the server kept and hands over late (offline storage, history) carries a stamp.
bool HasDelayStamp(const XmlElement& message);
