// Reader throughput: a large stream of typical stanzas (presences, chat messages with base64
// frames, roster results) fed to XMPP::Parse in socket-sized reads. Prints MiB/s and MB/s.
//
//   bench_xmpp_reader [megabytes=64] [read size in bytes=16384]
#include "platform/xmpp_socket.h"
#include "xmpp/xmpp.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QXmlStreamReader>
#include <cstdio>
#include <cstdlib>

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
    std::printf("QXmlStreamReader alone: %.1f MiB/s\n", mb / rawSeconds);
    std::printf("reader: %.1f MiB in %.3f s = %.1f MiB/s = %.1f MB/s (%lld messages, stream %s)\n",
        mb, seconds, mb / seconds, stream.size() / 1e6 / seconds, static_cast<long long>(messages),
        client.StreamOpen ? "open" : "CLOSED");
    return client.StreamOpen && messages > 0 ? 0 : 1;
}
