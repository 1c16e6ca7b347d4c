// The incremental stanza reader over QXmlStreamReader.
#include "xmpp/stanza_reader.h"

namespace {

const QString kStreamsNs = QStringLiteral("http://etherx.jabber.org/streams");

// Small enough that bytes fed but not yet read stay a small part of the limits below.
constexpr qsizetype kSlice = 16 * 1024;
// A token that is still open after this many bytes cannot belong to a stanza within the limit,
// whatever the width of its characters in UTF-8.
constexpr qint64 kMaxBytesWithoutToken = 3 * StanzaReader::kMaxStanzaChars + kSlice;

bool AllowedXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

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

StanzaReader::StanzaReader()
    : m_interned(512)
{
    m_reader.setNamespaceProcessing(true);
}

QString StanzaReader::Intern(QStringView text)
{
    if (text.size() > 96)
        return text.toString();
    // FNV-1a: a collision costs only a copy, so a cheap hash is the right one.
    uint32_t hash = 2166136261u;
    for (const QChar c : text)
        hash = (hash ^ c.unicode()) * 16777619u;
    QString& slot = m_interned[hash % m_interned.size()];
    if (slot != text)
        slot = text.toString();
    return slot;
}

void StanzaReader::Reset()
{
    m_reader.clear();
    m_reader.setNamespaceProcessing(true);
    m_open.clear();
    m_stanza.reset();
    m_depth = 0;
    m_tokenEnd = 0;
    m_stanzaStart = 0;
    m_bytesSinceToken = 0;
    m_stopped = false;
    m_resetPending = true;
}

void StanzaReader::Refuse(const QString& condition, const QString& detail)
{
    m_stopped = true;
    m_open.clear();
    m_stanza.reset();
    if (OnViolation)
        OnViolation(condition, detail);
}

void StanzaReader::Feed(const QByteArray& bytes)
{
    m_resetPending = false;
    for (qsizetype at = 0; at < bytes.size() && !m_stopped; at += kSlice) {
        const qsizetype n = std::min(kSlice, bytes.size() - at);
        m_reader.addData(QByteArray(bytes.constData() + at, n));
        m_bytesSinceToken += n;
        ReadTokens();
        if (m_resetPending) {
            // The stream was restarted from a handler: the rest of this read belonged to the
            // old stream.
            m_resetPending = false;
            return;
        }
        if (!m_stopped && m_bytesSinceToken > kMaxBytesWithoutToken)
            Refuse(QStringLiteral("policy-violation"), QStringLiteral("token too long"));
    }
}

void StanzaReader::ReadTokens()
{
    while (!m_stopped && !m_resetPending) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        if (token == QXmlStreamReader::Invalid) {
            if (m_reader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                return;
            Refuse(QStringLiteral("not-well-formed"), m_reader.errorString());
            return;
        }
        const qint64 offset = m_reader.characterOffset();
        const qint64 tokenStart = m_tokenEnd;
        m_tokenEnd = offset;
        m_bytesSinceToken = 0;
        if (m_depth >= 2 && offset - m_stanzaStart > kMaxStanzaChars) {
            Refuse(QStringLiteral("policy-violation"), QStringLiteral("stanza too large"));
            return;
        }
        switch (token) {
        case QXmlStreamReader::StartDocument:
            break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::EntityReference:
            Refuse(QStringLiteral("restricted-xml"), m_reader.tokenString());
            return;
        case QXmlStreamReader::StartElement: {
            ++m_depth;
            if (m_depth == 1) {
                if (m_reader.name() != u"stream" || m_reader.namespaceUri() != kStreamsNs) {
                    Refuse(QStringLiteral("invalid-namespace"), m_reader.name().toString());
                    return;
                }
            } else if (m_depth - 1 > kMaxDepth) {
                Refuse(QStringLiteral("policy-violation"), QStringLiteral("nested too deep"));
                return;
            }
            auto element = std::make_unique<XmlElement>();
            element->name = Intern(m_reader.name());
            element->qualifiedName = Intern(m_reader.qualifiedName());
            element->ns = Intern(m_reader.namespaceUri());
            const QXmlStreamNamespaceDeclarations decls = m_reader.namespaceDeclarations();
            const QXmlStreamAttributes attrs = m_reader.attributes();
            element->attributes.reserve(decls.size() + attrs.size());
            for (const QXmlStreamNamespaceDeclaration& d : decls) {
                element->attributes.push_back(
                    { d.prefix().isEmpty() ? QStringLiteral("xmlns")
                                           : QStringLiteral("xmlns:") + d.prefix().toString(),
                        Intern(d.namespaceUri()) });
            }
            for (const QXmlStreamAttribute& a : attrs)
                element->attributes.push_back({ Intern(a.qualifiedName()), Intern(a.value()) });
            if (m_depth == 1) {
                if (OnStreamStart)
                    OnStreamStart(*element);
            } else if (m_depth == 2) {
                m_stanzaStart = tokenStart;
                m_stanza = std::move(element);
                m_open.push_back(m_stanza.get());
            } else {
                XmlElement* parent = m_open.back();
                parent->children.push_back({ std::move(element), QString() });
                m_open.push_back(parent->children.back().element.get());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            --m_depth;
            if (m_depth == 0) {
                if (OnStreamEnd)
                    OnStreamEnd();
                m_stopped = true;
            } else if (m_depth == 1) {
                m_open.clear();
                std::unique_ptr<XmlElement> stanza = std::move(m_stanza);
                if (OnStanza)
                    OnStanza(*stanza);
            } else {
                m_open.pop_back();
            }
            break;
        case QXmlStreamReader::Characters:
            if (m_depth >= 2) {
                XmlElement* parent = m_open.back();
                if (!parent->children.empty() && !parent->children.back().element)
                    parent->children.back().text += m_reader.text();
                else
                    parent->children.push_back({ nullptr, m_reader.text().toString() });
            }
            break;
        case QXmlStreamReader::EndDocument:
            m_stopped = true;
            break;
        default:
            break;
        }
    }
}
