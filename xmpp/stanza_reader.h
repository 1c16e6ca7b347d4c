// SPDX-License-Identifier: GPL-3.0-or-later
// The incremental reader under XMPP::Parse: raw bytes in, whole stanzas out, hostile input
// refused with the stream error condition to send.
#pragma once

#include "xmpp/xml_element.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// Reads the subset of XML that RFC 6120 allows in a stream (UTF-8 only, no DTD, comments or
// processing instructions) straight from the bytes, so a character split between reads is
// simply waited for and a long text is never scanned twice.
class StanzaReader
{
public:
    // Limits that keep a hostile or broken peer from holding our memory.
    static constexpr qint64 kMaxStanzaBytes = 256 * 1024;
    static constexpr int kMaxDepth = 32;

    std::function<void(const XmlElement& header)> OnStreamStart;
    // The stanza is the callback's to keep: it may move from it.
    std::function<void(XmlElement& stanza)> OnStanza;
    std::function<void()> OnStreamEnd;
    // condition is an RFC 6120 stream error condition; nothing more is read until Reset.
    std::function<void(const QString& condition, const QString& detail)> OnViolation;
    // A stanza over a limit was read past whole and dropped; reason says which limit.
    std::function<void(const QString& reason)> OnSkipped;

    StanzaReader();

    void Feed(const QByteArray& bytes);
    // Asked for from inside OnStanza: Feed returns after that stanza, its remaining bytes kept
    // for Resume (or the next Feed), so a handler can run while no read is half done.
    void Pause() { m_pauseRequested = true; }
    bool Paused() const { return m_paused; }
    void Resume();
    // A new stream begins with the next byte fed; what is left of the current Feed is dropped.
    void Reset();
    bool Stopped() const { return m_stopped; }

private:
    enum class Step { Next, More, Stop, Pause };
    struct Binding
    {
        QByteArray prefix;
        QString uri;
    };
    struct RawAttribute
    {
        const uchar* name;
        qsizetype nameSize;
        const uchar* value;
        qsizetype valueSize;
        bool plain;
    };

    void Parse();
    Step ReadOutside(const uchar*& p, const uchar* end);
    Step ReadText(const uchar*& p, const uchar* end);
    Step ReadMarkup(const uchar*& p, const uchar* end);
    Step ReadDeclaration(const uchar*& p, const uchar* end);
    Step ReadBang(const uchar*& p, const uchar* end);
    Step ReadStartTag(const uchar*& p, const uchar* end);
    Step ReadEndTag(const uchar*& p, const uchar* end);
    Step FindTagEnd(const uchar* p, const uchar*& q, const uchar* end);
    bool ReadAttributes(const uchar* p, const uchar* end);
    bool Declare(const RawAttribute& a);
    bool Resolve(const uchar* prefix, qsizetype size, QString& uri) const;
    Step CloseElement(qint64 end);
    void AppendText(const uchar* from, const uchar* to);
    void AppendChar(char32_t c);
    QString AttributeValue(const RawAttribute& a);
    const uchar* TextEnd(const uchar* p, const uchar* end) const;
    qint64 Offset(const uchar* q) const { return m_base + (q - m_data); }
    Step Refuse(const QString& condition, const QString& detail);
    // Drops the stanza being built and reads on, counting only depth, to its end.
    void StartSkipping(const QString& reason);
    Step SkipStartTag(const uchar*& p, const uchar* gt);
    Step SkipEndTag(const uchar*& p, const uchar* gt);
    Step FinishSkipping();
    // Names, namespaces and most attribute values repeat from stanza to stanza; sharing one
    // copy of each saves a conversion and an allocation per use.
    QString Intern(const uchar* bytes, qsizetype size);

    // Bytes fed and not yet read start at m_pos; m_base is the stream offset of m_buf[0].
    QByteArray m_buf;
    qsizetype m_pos = 0;
    qint64 m_base = 0;
    const uchar* m_data = nullptr;
    // How far an unfinished tag has been searched for its end, and the quote open there.
    qsizetype m_tagScanned = 0;
    uchar m_tagQuote = 0;
    bool m_cdata = false;
    bool m_documentStart = true;
    int m_depth = 0;
    qint64 m_stanzaStart = 0;
    bool m_stopped = false;
    bool m_resetPending = false;
    bool m_pauseRequested = false;
    bool m_paused = false;
    bool m_skipping = false;
    QString m_skipReason;
    std::vector<QString> m_openNames;
    std::vector<XmlElement*> m_open;
    std::unique_ptr<XmlElement> m_stanza;
    std::vector<Binding> m_bindings;
    std::vector<size_t> m_bindingMarks;
    std::vector<RawAttribute> m_attributes;
    struct InternSlot
    {
        QByteArray key;
        QString value;
    };
    std::vector<InternSlot> m_interned;
};
