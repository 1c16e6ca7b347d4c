// SPDX-License-Identifier: GPL-3.0-or-later
// Reader throughput: a large stream of typical stanzas (presences, chat messages with base64
// frames, roster results) fed to XMPP::Parse in socket-sized reads. Prints MiB/s and MB/s, beside
// expat (with namespaces) building a tree of every stanza from the same reads.
//
//   bench_xmpp_reader [megabytes=64] [read size in bytes=16384]   (1-byte reads: 8 1)
#include "platform/xmpp_socket.h"
#include "xmpp/xmpp.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QXmlStreamReader>
#include <cstdio>
#include <cstdlib>
#include <expat.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class NullSocket : public XmppSocket
{
public:
    void SendText(const QByteArray&) override { }
    void StartTls(const QString&, const QString&, std::function<void(const TlsOutcome&)>) override
    {
    }
    bool IsEncrypted() const override { return false; }
    void Close() override { }
    void Abort() override { }
};

// What our reader hands on for a stanza: its element tree with names, attributes and text.
struct Node
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<Node>> children;
    std::string text;
};

struct ExpatTrees
{
    std::vector<Node*> open;
    std::unique_ptr<Node> stanza;
    int depth = 0;
    qint64 messages = 0;

    static void Start(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        auto* t = static_cast<ExpatTrees*>(self);
        if (t->depth++ == 0)
            return;
        auto node = std::make_unique<Node>();
        node->name = name;
        for (const XML_Char** a = attributes; *a; a += 2)
            node->attributes.emplace_back(a[0], a[1]);
        Node* raw = node.get();
        if (t->open.empty())
            t->stanza = std::move(node);
        else
            t->open.back()->children.push_back(std::move(node));
        t->open.push_back(raw);
    }
    static void End(void* self, const XML_Char*)
    {
        auto* t = static_cast<ExpatTrees*>(self);
        if (--t->depth == 0)
            return;
        t->open.pop_back();
        if (t->open.empty()) {
            if (t->stanza->name == "jabber:client message")
                ++t->messages;
            t->stanza.reset();
        }
    }
    static void Text(void* self, const XML_Char* s, int len)
    {
        auto* t = static_cast<ExpatTrees*>(self);
        if (!t->open.empty())
            t->open.back()->text.append(s, size_t(len));
    }
};

QByteArray TypicalStanzas()
{
    QByteArray frame;
    for (int i = 0; i < 26; ++i)
        frame += char(i * 37);
    const QByteArray body = frame.toBase64();
    QByteArray out;
    out += "<presence from='agent@example.org/Serwer/WORKSHOP/COM3/C001' "
           "to='jan@example.org/Klient/PC/1700000000'><status>while( 1 ); ...</status>"
           "<c xmlns='http://jabber.org/protocol/caps' hash='sha-1' node='Bot' "
           "ver='y2PnXDxqWx3YdY7JoXYyW6kmGs4='/><priority>30</priority></presence>";
    for (int i = 0; i < 6; ++i) {
        out += "<message from='agent@example.org/Serwer/WORKSHOP/COM3/C001' "
               "to='jan@example.org/Klient/PC/1700000000' type='chat' id='m"
            + QByteArray::number(i) + "'><subject/><body>" + body + "</body></message>";
    }
    out += "<iq type='result' id='iq_jabber:iq:roster_1' to='jan@example.org/Klient/PC/1'>"
           "<query xmlns='jabber:iq:roster'>";
    for (int i = 0; i < 8; ++i)
        out += "<item jid='agent" + QByteArray::number(i)
            + "@example.org' name='Kocioł' subscription='both'><group>Bots</group></item>";
    out += "</query></iq>";
    return out;
}

}

int main(int argc, char** argv)
{
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 64;
    const qsizetype readSize = argc > 2 ? std::atoll(argv[2]) : 16384;

    const QByteArray header
        = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
          "xmlns:stream='http://etherx.jabber.org/streams' from='example.org' id='b' "
          "version='1.0'><stream:features/>";
    const QByteArray unit = TypicalStanzas();
    QByteArray stream = header;
    while (stream.size() < megabytes * 1024 * 1024)
        stream += unit;

    // For comparison: Qt's general XML reader tokenising the same bytes, with nothing done with
    // the tokens.
    double rawSeconds = 0;
    {
        QXmlStreamReader raw;
        raw.setNamespaceProcessing(true);
        QElapsedTimer timer;
        timer.start();
        for (qsizetype at = 0; at < stream.size(); at += readSize) {
            raw.addData(stream.mid(at, readSize));
            while (raw.readNext() != QXmlStreamReader::Invalid) { }
        }
        rawSeconds = timer.nsecsElapsed() / 1e9;
    }

    // The same reads through expat, building each stanza's tree as our reader does.
    double expatSeconds = 0;
    qint64 expatMessages = 0;
    {
        ExpatTrees trees;
        XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
        XML_SetUserData(parser, &trees);
        XML_SetElementHandler(parser, &ExpatTrees::Start, &ExpatTrees::End);
        XML_SetCharacterDataHandler(parser, &ExpatTrees::Text);
        QElapsedTimer timer;
        timer.start();
        for (qsizetype at = 0; at < stream.size(); at += readSize) {
            const QByteArray piece = stream.mid(at, readSize);
            if (XML_Parse(parser, piece.constData(), int(piece.size()), 0) != XML_STATUS_OK) {
                std::fprintf(stderr, "expat: %s\n", XML_ErrorString(XML_GetErrorCode(parser)));
                return 1;
            }
        }
        expatSeconds = timer.nsecsElapsed() / 1e9;
        expatMessages = trees.messages;
        XML_ParserFree(parser);
    }

    NullSocket socket;
    XMPP client;
    client.Server = "example.org";
    client.RequireTls = false;
    client.Socket = &socket;
    qint64 messages = 0;
    client.SetEventHandler([&] {
        TPL e;
        if (client.TakeEvent("message", e))
            ++messages;
        client.Events.clear();
    });
    client.OpenStream();

    QElapsedTimer timer;
    timer.start();
    for (qsizetype at = 0; at < stream.size(); at += readSize)
        client.Parse(stream.mid(at, readSize));
    const double seconds = timer.nsecsElapsed() / 1e9;

    const double mb = stream.size() / (1024.0 * 1024.0);
    std::printf("read size %lld bytes\n", static_cast<long long>(readSize));
    std::printf("QXmlStreamReader alone: %.1f MiB/s\n", mb / rawSeconds);
    std::printf("expat building the stanzas' trees: %.1f MiB/s (%lld messages)\n",
        mb / expatSeconds, static_cast<long long>(expatMessages));
    std::printf("reader: %.1f MiB in %.3f s = %.1f MiB/s = %.1f MB/s (%lld messages, stream %s)\n",
        mb, seconds, mb / seconds, stream.size() / 1e6 / seconds, static_cast<long long>(messages),
        client.StreamOpen ? "open" : "CLOSED");
    std::printf("reader against expat: %.2f x\n", expatSeconds / seconds);
    return client.StreamOpen && messages > 0 ? 0 : 1;
}
