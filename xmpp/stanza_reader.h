// The incremental reader under XMPP::Parse: raw bytes in, whole stanzas out, hostile input
// refused with the stream error condition to send.
#pragma once

#include <QString>
#include <QXmlStreamReader>
#include <functional>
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

class StanzaReader
{
public:
    // Limits that keep a hostile or broken peer from holding our memory.
    static constexpr qint64 kMaxStanzaChars = 256 * 1024;
    static constexpr int kMaxDepth = 32;

    std::function<void(const XmlElement& header)> OnStreamStart;
    // The stanza is the callback's to keep: it may move from it.
    std::function<void(XmlElement& stanza)> OnStanza;
    std::function<void()> OnStreamEnd;
    // condition is an RFC 6120 stream error condition; nothing more is read until Reset.
    std::function<void(const QString& condition, const QString& detail)> OnViolation;

    StanzaReader();

    void Feed(const QByteArray& bytes);
    // A new stream begins with the next byte fed; what is left of the current Feed is dropped.
    void Reset();
    bool Stopped() const { return m_stopped; }

private:
    void ReadTokens();
    void Refuse(const QString& condition, const QString& detail);
    // Names, namespaces and most attribute values repeat from stanza to stanza; sharing one
    // copy of each saves an allocation per use.
    QString Intern(QStringView text);

    QXmlStreamReader m_reader;
    std::vector<XmlElement*> m_open;
    std::unique_ptr<XmlElement> m_stanza;
    int m_depth = 0;
    qint64 m_tokenEnd = 0;
    qint64 m_stanzaStart = 0;
    qint64 m_bytesSinceToken = 0;
    bool m_stopped = false;
    bool m_resetPending = false;
    std::vector<QString> m_interned;
};

// Escapes the five XML specials and drops every character XML 1.0 forbids, so nothing we write
// can make a server close the stream.
QString EscapeXml(QStringView text);
// A message the server kept and hands over late (offline storage, history) carries a stamp.
bool HasDelayStamp(const XmlElement& message);
