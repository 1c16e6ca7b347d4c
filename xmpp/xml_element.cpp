// SPDX-License-Identifier: GPL-3.0-or-later
// Stanza trees as the reader hands them over, and the escaping of what we write.
#include "xmpp/xml_element.h"

namespace {

void AppendEscaped(QString& out, QStringView text)
{
    // Runs of ordinary characters go in with one append: most text has nothing to escape.
    const qsizetype n = text.size();
    qsizetype run = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c < 0xD800 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'') {
            continue;
        }
        out += text.sliced(run, i - run);
        run = i + 1;
        switch (c) {
        case '&':
            out += QLatin1String("&amp;");
            continue;
        case '<':
            out += QLatin1String("&lt;");
            continue;
        case '>':
            out += QLatin1String("&gt;");
            continue;
        case '"':
            out += QLatin1String("&quot;");
            continue;
        case '\'':
            out += QLatin1String("&apos;");
            continue;
        default:
            break;
        }
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && text[i + 1].isLowSurrogate()) {
                out += text.sliced(i, 2);
                run = i + 2;
                ++i;
            }
            continue;
        }
        if (AllowedXmlChar(c))
            out += QChar(c);
    }
    out += text.sliced(run);
}

}

QString EscapeXml(QStringView text)
{
    QString out;
    out.reserve(text.size());
    AppendEscaped(out, text);
    return out;
}

QString XmlElement::Attribute(QStringView qualified) const
{
    for (const XmlAttribute& a : attributes) {
        if (a.qualifiedName == qualified)
            return a.value;
    }
    return QString();
}

const XmlElement* XmlElement::Child(QStringView childName, QStringView childNs) const
{
    for (const XmlNode& n : children) {
        if (n.element && n.element->name == childName
            && (childNs.isEmpty() || n.element->ns == childNs))
            return n.element.get();
    }
    return nullptr;
}

QString XmlElement::Text() const
{
    QString out;
    for (const XmlNode& n : children) {
        if (!n.element)
            out += n.text;
    }
    return out;
}

QString XmlElement::ChildText(QStringView childName) const
{
    const XmlElement* c = Child(childName);
    return c ? c->Text() : QString();
}

QString XmlElement::AttributeText() const
{
    QString out;
    AppendAttributes(out);
    return out;
}

void XmlElement::AppendAttributes(QString& out) const
{
    for (const XmlAttribute& a : attributes) {
        out += QLatin1Char(' ');
        out += a.qualifiedName;
        out += QLatin1String("='");
        AppendEscaped(out, a.value);
        out += QLatin1Char('\'');
    }
}

void XmlElement::AppendXml(QString& out) const
{
    out += QLatin1Char('<');
    out += qualifiedName;
    AppendAttributes(out);
    if (children.empty()) {
        out += QLatin1String("/>");
        return;
    }
    out += QLatin1Char('>');
    for (const XmlNode& n : children) {
        if (n.element)
            n.element->AppendXml(out);
        else
            AppendEscaped(out, n.text);
    }
    out += QLatin1String("</");
    out += qualifiedName;
    out += QLatin1Char('>');
}

qsizetype XmlElement::XmlSizeHint() const
{
    qsizetype size = 5 + 2 * qualifiedName.size();
    for (const XmlAttribute& a : attributes)
        size += 4 + a.qualifiedName.size() + a.value.size();
    for (const XmlNode& n : children)
        size += n.element ? n.element->XmlSizeHint() : n.text.size();
    return size;
}

QString XmlElement::InnerXml() const
{
    QString out;
    // Sized up front: growing the string step by step costs more than writing it.
    out.reserve(XmlSizeHint() + 16);
    for (const XmlNode& n : children) {
        if (n.element)
            n.element->AppendXml(out);
        else
            AppendEscaped(out, n.text);
    }
    return out;
}
