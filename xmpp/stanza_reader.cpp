// SPDX-License-Identifier: GPL-3.0-or-later
// The stanza reader: a tokenizer for the XML of an XMPP stream, working on the raw UTF-8 bytes,
// and the stanza trees built from its tokens.
#include "xmpp/stanza_reader.h"

#include "xmpp/xml_chars.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace {

const QString kStreamsNs = QStringLiteral("http://etherx.jabber.org/streams");
const QString kXmlNs = QStringLiteral("http://www.w3.org/XML/1998/namespace");
const QString kXmlnsNs = QStringLiteral("http://www.w3.org/2000/xmlns/");

// Long enough for any real XML declaration, short enough that a stream that never ends one is
// refused early.
constexpr qsizetype kMaxDeclaration = 256;
// Streams declare two or three namespaces and stanzas a few more; the bound keeps the lookup of
// a prefix short whatever a peer declares.
constexpr size_t kMaxNamespaces = 64;

// Bytes of character data that need no second look: printable ASCII other than the markup
// characters, tab and line feed. Carriage returns are folded, other control bytes refused and
// bytes from 0x80 checked as UTF-8.
struct ByteTable
{
    bool text[256] = {};
    bool cdata[256] = {};
    constexpr ByteTable()
    {
        for (int c = 0x20; c < 0x80; ++c) {
            text[c] = c != '<' && c != '&';
            cdata[c] = c != ']';
        }
        text[int('\t')] = text[int('\n')] = true;
        cdata[int('\t')] = cdata[int('\n')] = true;
    }
};
constexpr ByteTable kBytes;

// Whether two of the attributes share a name. Many are sorted first, so a stanza packed with
// attributes costs n log n rather than n squared.
template <typename Attributes> bool RepeatedName(const Attributes& attributes)
{
    const size_t n = attributes.size();
    const auto name = [&](size_t i) {
        return std::string_view(
            reinterpret_cast<const char*>(attributes[i].name), attributes[i].nameSize);
    };
    if (n <= 16) {
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = i + 1; j < n; ++j) {
                if (name(i) == name(j))
                    return true;
            }
        }
        return false;
    }
    std::vector<std::string_view> names;
    names.reserve(n);
    for (size_t i = 0; i < n; ++i)
        names.push_back(name(i));
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

}

StanzaReader::StanzaReader()
    : m_interned(512)
{
}

QString StanzaReader::Intern(const uchar* bytes, qsizetype size)
{
    if (size > 96)
        return XmlChars::Utf8(bytes, size);
    // FNV-1a: a collision costs only a conversion, so a cheap hash is the right one.
    uint32_t hash = 2166136261u;
    for (qsizetype i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    InternSlot& slot = m_interned[hash % m_interned.size()];
    if (slot.key.size() != size || std::memcmp(slot.key.constData(), bytes, size) != 0) {
        slot.key = QByteArray(reinterpret_cast<const char*>(bytes), size);
        slot.value = XmlChars::Utf8(bytes, size);
    }
    return slot.value;
}

void StanzaReader::Reset()
{
    m_buf.clear();
    m_pos = 0;
    m_base = 0;
    m_tagScanned = 0;
    m_tagQuote = 0;
    m_cdata = false;
    m_documentStart = true;
    m_depth = 0;
    m_stanzaStart = 0;
    m_stopped = false;
    m_resetPending = true;
    m_pauseRequested = false;
    m_paused = false;
    m_skipping = false;
    m_openNames.clear();
    m_open.clear();
    m_stanza.reset();
    m_bindings.clear();
    m_bindingMarks.clear();
}

StanzaReader::Step StanzaReader::Refuse(const QString& condition, const QString& detail)
{
    m_stopped = true;
    m_pauseRequested = false;
    m_paused = false;
    m_skipping = false;
    m_buf.clear();
    m_pos = 0;
    m_tagScanned = 0;
    m_tagQuote = 0;
    m_cdata = false;
    m_depth = 0;
    m_openNames.clear();
    m_open.clear();
    m_stanza.reset();
    m_bindings.clear();
    m_bindingMarks.clear();
    if (OnViolation)
        OnViolation(condition, detail);
    return Step::Stop;
}

void StanzaReader::Feed(const QByteArray& bytes)
{
    m_resetPending = false;
    // A pause asked for in a callback that then restarted or stopped the stream is void.
    m_pauseRequested = false;
    if (m_stopped || (bytes.isEmpty() && !m_paused))
        return;
    m_paused = false;
    if (m_pos == m_buf.size()) {
        m_base += m_pos;
        m_buf = bytes;
        m_pos = 0;
    } else {
        // What was read is dropped only once it is the larger part: the copying stays linear
        // however small the reads are.
        if (m_pos >= m_buf.size() - m_pos) {
            m_base += m_pos;
            m_buf.remove(0, m_pos);
            m_pos = 0;
        }
        m_buf += bytes;
    }
    Parse();
    m_resetPending = false;
}

void StanzaReader::Resume()
{
    if (m_paused)
        Feed(QByteArray());
}

void StanzaReader::Parse()
{
    // A handler may restart or stop the stream, which empties m_buf: this copy keeps the bytes
    // under our pointers alive until we return.
    const QByteArray hold = m_buf;
    m_data = reinterpret_cast<const uchar*>(hold.constData());
    const uchar* const end = m_data + hold.size();
    const uchar* p = m_data + m_pos;
    for (;;) {
        Step step = Step::Next;
        while (step == Step::Next && p < end) {
            if (*p == '<' && !m_cdata)
                step = ReadMarkup(p, end);
            else if (m_depth == 0)
                step = ReadOutside(p, end);
            else
                step = ReadText(p, end);
        }
        if (step == Step::Stop)
            return;
        m_pos = p - m_data;
        if (step == Step::Pause) {
            m_paused = true;
            return;
        }
        // A stanza that has grown past the limit is read on without being kept. What waits at
        // p between stanzas, or while skipping, is one token, which must end within the limit.
        const bool keeping = m_depth >= 2 && !m_skipping;
        if (Offset(end) - (keeping ? m_stanzaStart : Offset(p)) <= kMaxStanzaBytes)
            return;
        if (!keeping) {
            Refuse(QStringLiteral("policy-violation"),
                m_skipping ? QStringLiteral("token too large")
                           : QStringLiteral("stanza too large"));
            return;
        }
        StartSkipping(QStringLiteral("stanza too large"));
    }
}

void StanzaReader::StartSkipping(const QString& reason)
{
    m_skipping = true;
    m_skipReason = reason;
    m_stanza.reset();
    m_open.clear();
    // Only the stream's own element and namespaces stay in scope.
    if (m_bindingMarks.size() > 1) {
        m_bindings.erase(m_bindings.begin() + m_bindingMarks[1], m_bindings.end());
        m_bindingMarks.resize(1);
    }
    if (m_openNames.size() > 1)
        m_openNames.resize(1);
}

StanzaReader::Step StanzaReader::SkipStartTag(const uchar*& p, const uchar* gt)
{
    const bool empty = gt[-1] == '/';
    if (XmlChars::NameLength(p + 1, empty ? gt - 1 : gt) == 0)
        return Refuse(QStringLiteral("not-well-formed"), QStringLiteral("start tag"));
    p = gt + 1;
    if (!empty) {
        ++m_depth;
        return Step::Next;
    }
    return m_depth == 1 ? FinishSkipping() : Step::Next;
}

StanzaReader::Step StanzaReader::SkipEndTag(const uchar*& p, const uchar* gt)
{
    // Names are not matched: that would need the stack of them a skipped stanza may not build.
    if (XmlChars::NameLength(p + 2, gt) == 0)
        return Refuse(QStringLiteral("not-well-formed"), QStringLiteral("end tag"));
    p = gt + 1;
    --m_depth;
    return m_depth == 1 ? FinishSkipping() : Step::Next;
}

StanzaReader::Step StanzaReader::FinishSkipping()
{
    m_skipping = false;
    if (OnSkipped)
        OnSkipped(std::exchange(m_skipReason, QString()));
    return m_stopped || m_resetPending ? Step::Stop : Step::Next;
}

const uchar* StanzaReader::TextEnd(const uchar* p, const uchar* end) const
{
    // Text inside a stanza is read no further than the stanza may reach, so one huge read
    // never piles up in memory before the limit is seen.
    if (m_depth < 2 || m_skipping)
        return end;
    const qint64 room = m_stanzaStart + kMaxStanzaBytes + 1 - m_base;
    if (room >= end - m_data)
        return end;
    return room <= p - m_data ? p : m_data + room;
}

StanzaReader::Step StanzaReader::ReadOutside(const uchar*& p, const uchar* end)
{
    static const char kBom[] = "\xEF\xBB\xBF";
    if (m_documentStart && *p == 0xEF) {
        const qsizetype have = std::min<qsizetype>(end - p, 3);
        if (std::memcmp(p, kBom, have) == 0) {
            if (have < 3)
                return Step::More;
            p += 3;
            return Step::Next;
        }
    }
    m_documentStart = false;
    while (p < end && XmlChars::IsSpace(*p))
        ++p;
    if (p == end)
        return Step::More;
    if (*p == '<')
        return Step::Next;
    return Refuse(QStringLiteral("not-well-formed"), QStringLiteral("text outside the stream"));
}

StanzaReader::Step StanzaReader::ReadText(const uchar*& p, const uchar* end)
{
    // Character data and CDATA sections differ only in the bytes that end a plain run: '<' and
    // '&' in one, "]]>" in the other.
    const bool* const plain = m_cdata ? kBytes.cdata : kBytes.text;
    end = TextEnd(p, end);
    const uchar* run = p;
    for (;;) {
        while (p < end && plain[*p])
            ++p;
        if (p < end && *p >= 0x80) {
            const int size = XmlChars::Utf8Sequence(p, end, nullptr);
            if (size > 0) {
                p += size;
                continue;
            }
            AppendText(run, p);
            if (size < 0)
                return Step::More;
            return Refuse(QStringLiteral("not-well-formed"), QStringLiteral("invalid UTF-8"));
        }
        if (m_cdata && p < end && *p == ']') {
            if (end - p >= 3 && (p[1] != ']' || p[2] != '>')) {
                ++p;
                continue;
            }
            AppendText(run, p);
            if (end - p < 3)
                return Step::More;
            p += 3;
            m_cdata = false;
            return Step::Next;
        }
        AppendText(run, p);
        if (p == end)
            return Step::More;
        if (*p == '<')
            return Step::Next;
        if (*p == '&') {
            char32_t c = 0;
            const qsizetype size = XmlChars::ReadReference(p, end, c);
            if (size < 0)
                return Step::More;
            if (size == 0)
                return Refuse(QStringLiteral("not-well-formed"), QStringLiteral("bad reference"));
            AppendChar(c);
            p += size;
        } else if (*p == '\r') {
            // XML reads CR LF and a lone CR as one line feed.
            if (end - p < 2)
                return Step::More;
            AppendChar('\n');
            p += p[1] == '\n' ? 2 : 1;
        } else {
            return Refuse(
                QStringLiteral("not-well-formed"), QStringLiteral("control character in text"));
        }
        run = p;
    }
}

StanzaReader::Step StanzaReader::ReadMarkup(const uchar*& p, const uchar* end)
{
    if (end - p < 2)
        return Step::More;
    switch (p[1]) {
    case '?':
        return ReadDeclaration(p, end);
    case '!':
        m_documentStart = false;
        return ReadBang(p, end);
    case '/':
        return ReadEndTag(p, end);
    default:
        m_documentStart = false;
        return ReadStartTag(p, end);
    }
}

StanzaReader::Step StanzaReader::ReadDeclaration(const uchar*& p, const uchar* end)
{
    static const char kOpen[] = "<?xml";
    const QString refused = QStringLiteral("restricted-xml");
    if (!m_documentStart)
        return Refuse(refused, QStringLiteral("processing instruction"));
    const qsizetype have = std::min<qsizetype>(end - p, 6);
    if (std::memcmp(p, kOpen, std::min<qsizetype>(have, 5)) != 0
        || (have == 6 && !XmlChars::IsSpace(p[5])))
        return Refuse(refused, QStringLiteral("processing instruction"));
    if (have < 6)
        return Step::More;
    const uchar* limit = end - p > kMaxDeclaration ? p + kMaxDeclaration : end;
    const uchar* q = p + 6;
    while (q + 1 < limit && !(q[0] == '?' && q[1] == '>'))
        ++q;
    if (q + 1 >= limit) {
        if (limit == end)
            return Step::More;
        return Refuse(QStringLiteral("not-well-formed"), QStringLiteral("XML declaration"));
    }
    // RFC 6120 streams are UTF-8; a declaration naming another encoding is refused as such.
    const QByteArray text(reinterpret_cast<const char*>(p + 6), q - (p + 6));
    const qsizetype at = text.indexOf("encoding");
    if (at >= 0) {
        qsizetype i = at + 8;
        while (i < text.size() && XmlChars::IsSpace(text[i]))
            ++i;
        if (i < text.size() && text[i] == '=')
            ++i;
        while (i < text.size() && XmlChars::IsSpace(text[i]))
            ++i;
        const bool quoted = i < text.size() && (text[i] == '\'' || text[i] == '"');
        const qsizetype close = quoted ? text.indexOf(text[i], i + 1) : -1;
        const QByteArray name = close > i ? text.mid(i + 1, close - i - 1) : QByteArray();
        if (close < 0 || name.compare("UTF-8", Qt::CaseInsensitive) != 0)
            return Refuse(QStringLiteral("unsupported-encoding"), QString::fromLatin1(name));
    }
    m_documentStart = false;
    p = q + 2;
    return Step::Next;
}

StanzaReader::Step StanzaReader::ReadBang(const uchar*& p, const uchar* end)
{
    static const char kCdata[] = "<![CDATA[";
    if (end - p < 3)
        return Step::More;
    if (p[2] == '-')
        return Refuse(QStringLiteral("restricted-xml"), QStringLiteral("comment"));
    if (p[2] == 'D')
        return Refuse(QStringLiteral("restricted-xml"), QStringLiteral("DTD"));
    const qsizetype have = std::min<qsizetype>(end - p, 9);
    if (std::memcmp(p, kCdata, have) != 0 || m_depth == 0)
        return Refuse(QStringLiteral("not-well-formed"), QStringLiteral("markup"));
    if (have < 9)
        return Step::More;
    p += 9;
    m_cdata = true;
    return Step::Next;
}

StanzaReader::Step StanzaReader::FindTagEnd(const uchar* p, const uchar*& q, const uchar* end)
{
    // The search goes on where the last read left it, so a long tag arriving in small reads is
    // scanned once. A '>' inside quotes does not end the tag; a '<' has no place in a tag.
    q = p + std::max<qsizetype>(m_tagScanned, 1);
    uchar quote = m_tagQuote;
    for (; q < end; ++q) {
        const uchar c = *q;
        if (c == '<')
            return Refuse(QStringLiteral("not-well-formed"), QStringLiteral("'<' in a tag"));
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '>') {
            m_tagScanned = 0;
            m_tagQuote = 0;
            return Step::Next;
        } else if (c == '"' || c == '\'') {
            quote = c;
        }
    }
    m_tagScanned = end - p;
    m_tagQuote = quote;
    return Step::More;
}

bool StanzaReader::ReadAttributes(const uchar* q, const uchar* end)
{
    m_attributes.clear();
    for (;;) {
        const uchar* before = q;
        while (q < end && XmlChars::IsSpace(*q))
            ++q;
        if (q == end)
            return !RepeatedName(m_attributes);
        // Attributes are set apart by white space.
        if (q == before)
            return false;
        RawAttribute a {};
        a.name = q;
        a.nameSize = XmlChars::NameLength(q, end);
        if (a.nameSize == 0)
            return false;
        q += a.nameSize;
        while (q < end && XmlChars::IsSpace(*q))
            ++q;
        if (q == end || *q != '=')
            return false;
        ++q;
        while (q < end && XmlChars::IsSpace(*q))
            ++q;
        if (q == end || (*q != '\'' && *q != '"'))
            return false;
        const uchar quote = *q++;
        a.value = q;
        a.plain = true;
        while (q < end && *q != quote) {
            const uchar c = *q;
            if (c >= 0x80) {
                const int size = XmlChars::Utf8Sequence(q, end, nullptr);
                if (size <= 0)
                    return false;
                q += size;
                continue;
            }
            if (c == '<')
                return false;
            if (c == '&') {
                char32_t decoded = 0;
                const qsizetype size = XmlChars::ReadReference(q, end, decoded);
                if (size <= 0)
                    return false;
                a.plain = false;
                q += size;
                continue;
            }
            if (c < 0x20) {
                if (!XmlChars::IsSpace(c))
                    return false;
                a.plain = false;
            }
            ++q;
        }
        if (q == end)
            return false;
        a.valueSize = q - a.value;
        ++q;
        m_attributes.push_back(a);
    }
}

QString StanzaReader::AttributeValue(const RawAttribute& a)
{
    if (a.plain)
        return Intern(a.value, a.valueSize);
    // References decoded and white space normalised as XML does for attribute values.
    QString out;
    out.reserve(a.valueSize);
    const uchar* q = a.value;
    const uchar* const end = a.value + a.valueSize;
    const uchar* run = q;
    while (q < end) {
        const uchar c = *q;
        if (c != '&' && c != '\t' && c != '\n' && c != '\r') {
            ++q;
            continue;
        }
        out += XmlChars::Utf8(run, q - run);
        if (c == '&') {
            char32_t decoded = 0;
            const qsizetype size = XmlChars::ReadReference(q, end, decoded);
            if (size <= 0)
                break;
            XmlChars::AppendUcs4(out, decoded);
            q += size;
        } else {
            out += QLatin1Char(' ');
            q += c == '\r' && q + 1 < end && q[1] == '\n' ? 2 : 1;
        }
        run = q;
    }
    out += XmlChars::Utf8(run, q - run);
    return out;
}

bool StanzaReader::Declare(const RawAttribute& a)
{
    const QString uri = AttributeValue(a);
    QByteArray prefix;
    if (a.nameSize > 5) {
        prefix = QByteArray(reinterpret_cast<const char*>(a.name) + 6, a.nameSize - 6);
        // xmlns:p='' undeclares nothing in XML 1.0 namespaces; xml is bound once and for all.
        if (prefix.isEmpty() || prefix.contains(':') || prefix == "xmlns" || uri.isEmpty())
            return false;
        if ((prefix == "xml") != (uri == kXmlNs))
            return false;
    } else if (uri == kXmlNs) {
        return false;
    }
    if (uri == kXmlnsNs)
        return false;
    m_bindings.push_back({ prefix, uri });
    return true;
}

bool StanzaReader::Resolve(const uchar* prefix, qsizetype size, QString& uri) const
{
    for (auto it = m_bindings.rbegin(); it != m_bindings.rend(); ++it) {
        if (it->prefix.size() == size && std::memcmp(it->prefix.constData(), prefix, size) == 0) {
            uri = it->uri;
            return true;
        }
    }
    if (size == 0) {
        uri.clear();
        return true;
    }
    if (XmlChars::SameBytes(prefix, size, "xml")) {
        uri = kXmlNs;
        return true;
    }
    return false;
}

StanzaReader::Step StanzaReader::ReadStartTag(const uchar*& p, const uchar* end)
{
    const uchar* gt = nullptr;
    if (const Step found = FindTagEnd(p, gt, end); found != Step::Next)
        return found;
    const QString broken = QStringLiteral("not-well-formed");
    const qint64 start = Offset(p);
    if (Offset(gt + 1) - start > kMaxStanzaBytes)
        return Refuse(QStringLiteral("policy-violation"), QStringLiteral("tag too large"));
    if (m_skipping)
        return SkipStartTag(p, gt);
    if (m_depth >= 2 && Offset(gt + 1) - m_stanzaStart > kMaxStanzaBytes) {
        StartSkipping(QStringLiteral("stanza too large"));
        return SkipStartTag(p, gt);
    }
    // The stream is level 0 and a stanza level 1.
    if (m_depth > kMaxDepth) {
        StartSkipping(QStringLiteral("nested too deep"));
        return SkipStartTag(p, gt);
    }

    const bool empty = gt[-1] == '/';
    const uchar* const tagEnd = empty ? gt - 1 : gt;
    const uchar* const name = p + 1;
    const qsizetype nameSize = XmlChars::NameLength(name, tagEnd);
    const qsizetype colon = XmlChars::PrefixColon(name, nameSize);
    if (nameSize == 0 || colon == -2 || !ReadAttributes(name + nameSize, tagEnd))
        return Refuse(broken, QStringLiteral("start tag"));

    const size_t mark = m_bindings.size();
    const auto declared = std::count_if(m_attributes.begin(), m_attributes.end(),
        [](const RawAttribute& a) { return XmlChars::IsDeclaration(a.name, a.nameSize); });
    if (mark + size_t(declared) > kMaxNamespaces) {
        if (m_depth == 0)
            return Refuse(
                QStringLiteral("policy-violation"), QStringLiteral("too many namespaces"));
        StartSkipping(QStringLiteral("too many namespaces"));
        return SkipStartTag(p, gt);
    }
    for (const RawAttribute& a : m_attributes) {
        if (XmlChars::IsDeclaration(a.name, a.nameSize) && !Declare(a))
            return Refuse(broken, QStringLiteral("namespace declaration"));
    }
    auto element = std::make_unique<XmlElement>();
    element->qualifiedName = Intern(name, nameSize);
    element->name
        = colon < 0 ? element->qualifiedName : Intern(name + colon + 1, nameSize - colon - 1);
    if (!Resolve(name, std::max<qsizetype>(colon, 0), element->ns))
        return Refuse(broken, QStringLiteral("undeclared prefix"));
    // Declarations first, as the namespace-aware readers list them.
    element->attributes.reserve(m_attributes.size());
    for (const RawAttribute& a : m_attributes) {
        if (XmlChars::IsDeclaration(a.name, a.nameSize))
            element->attributes.push_back({ Intern(a.name, a.nameSize), AttributeValue(a) });
    }
    for (const RawAttribute& a : m_attributes) {
        if (XmlChars::IsDeclaration(a.name, a.nameSize))
            continue;
        const qsizetype attributeColon = XmlChars::PrefixColon(a.name, a.nameSize);
        QString uri;
        if (attributeColon == -2 || (attributeColon > 0 && !Resolve(a.name, attributeColon, uri)))
            return Refuse(broken, QStringLiteral("undeclared prefix"));
        element->attributes.push_back({ Intern(a.name, a.nameSize), AttributeValue(a) });
    }
    if (m_depth == 0 && (element->name != u"stream" || element->ns != kStreamsNs))
        return Refuse(QStringLiteral("invalid-namespace"), element->name);

    p = gt + 1;
    m_openNames.push_back(element->qualifiedName);
    m_bindingMarks.push_back(mark);
    ++m_depth;
    if (m_depth == 1) {
        if (OnStreamStart)
            OnStreamStart(*element);
        if (m_stopped || m_resetPending)
            return Step::Stop;
    } else if (m_depth == 2) {
        m_stanzaStart = start;
        m_stanza = std::move(element);
        m_open.push_back(m_stanza.get());
    } else {
        XmlElement* parent = m_open.back();
        parent->children.push_back({ std::move(element), QString() });
        m_open.push_back(parent->children.back().element.get());
    }
    return empty ? CloseElement(Offset(p)) : Step::Next;
}

StanzaReader::Step StanzaReader::ReadEndTag(const uchar*& p, const uchar* end)
{
    const uchar* gt = nullptr;
    if (const Step found = FindTagEnd(p, gt, end); found != Step::Next)
        return found;
    if (m_skipping)
        return SkipEndTag(p, gt);
    const uchar* const name = p + 2;
    const qsizetype nameSize = XmlChars::NameLength(name, gt);
    const uchar* q = name + nameSize;
    while (q < gt && XmlChars::IsSpace(*q))
        ++q;
    if (m_depth == 0 || nameSize == 0 || q != gt
        || !XmlChars::SameName(m_openNames.back(), name, nameSize))
        return Refuse(QStringLiteral("not-well-formed"), QStringLiteral("end tag"));
    p = gt + 1;
    return CloseElement(Offset(p));
}

StanzaReader::Step StanzaReader::CloseElement(qint64 tokenEnd)
{
    m_openNames.pop_back();
    m_bindings.erase(m_bindings.begin() + m_bindingMarks.back(), m_bindings.end());
    m_bindingMarks.pop_back();
    --m_depth;
    if (m_depth == 0) {
        // Stopped before the handler runs: a new stream it opens must stay open.
        m_stopped = true;
        if (OnStreamEnd)
            OnStreamEnd();
        return Step::Stop;
    }
    if (m_depth == 1) {
        m_open.clear();
        std::unique_ptr<XmlElement> stanza = std::move(m_stanza);
        if (tokenEnd - m_stanzaStart > kMaxStanzaBytes) {
            if (OnSkipped)
                OnSkipped(QStringLiteral("stanza too large"));
        } else if (OnStanza) {
            OnStanza(*stanza);
        }
        if (m_stopped || m_resetPending)
            return Step::Stop;
        return std::exchange(m_pauseRequested, false) ? Step::Pause : Step::Next;
    }
    m_open.pop_back();
    return Step::Next;
}

void StanzaReader::AppendText(const uchar* from, const uchar* to)
{
    if (from == to || m_depth < 2 || m_skipping)
        return;
    std::vector<XmlNode>& children = m_open.back()->children;
    if (!children.empty() && !children.back().element)
        children.back().text += XmlChars::Utf8(from, to - from);
    else
        children.push_back({ nullptr, XmlChars::Utf8(from, to - from) });
}

void StanzaReader::AppendChar(char32_t c)
{
    if (m_depth < 2 || m_skipping)
        return;
    std::vector<XmlNode>& children = m_open.back()->children;
    if (children.empty() || children.back().element)
        children.push_back({ nullptr, QString() });
    XmlChars::AppendUcs4(children.back().text, c);
}
