// SPDX-License-Identifier: GPL-3.0-or-later
// The in-memory socket and client of the XMPP tests.
#include "tests/support/memory_socket.h"

namespace xmpptest {

const QByteArray kServerHeader
    = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
      "xmlns:stream='http://etherx.jabber.org/streams' from='example.org' id='s1' "
      "version='1.0'>";

void MemorySocket::SendText(const QByteArray& bytes)
{
    if (m_ended)
        dropped += bytes;
    else
        written += bytes;
}

void MemorySocket::StartTls(
    const QString&, const QString&, std::function<void(const TlsOutcome&)> done)
{
    m_tlsDone = std::move(done);
}

void MemorySocket::FinishTls(const TlsOutcome& outcome)
{
    encrypted = outcome.Ok;
    if (auto done = std::exchange(m_tlsDone, nullptr))
        done(outcome);
}

bool MemorySocket::WaitForData(int msecs)
{
    waits << msecs;
    return !arrivals.isEmpty();
}

QByteArray MemorySocket::ReceiveText()
{
    if (arrivals.isEmpty())
        return QByteArray();
    return arrivals.takeFirst();
}

void MemorySocket::Abort()
{
    arrivals.clear();
    End();
}

void MemorySocket::End()
{
    if (m_ended)
        return;
    m_ended = true;
    ++disconnects;
    if (OnDisconnect)
        OnDisconnect();
}

MemoryClient::MemoryClient()
{
    xmpp.Now = [this] { return clock; };
    xmpp.StartTime = clock;
    xmpp.UserName = "jan";
    xmpp.Password = "tajne";
    xmpp.Server = "example.org";
    xmpp.Resource = "Klient/PC/1";
    xmpp.ClientName = "Moxtrel";
    xmpp.ClientVersion = "1.1";
    xmpp.Socket = &socket;
}

void MemoryClient::LegacyLogin()
{
    socket.encrypted = true;
    xmpp.OpenStream();
    xmpp.Parse(kServerHeader
        + "<stream:features><auth xmlns='http://jabber.org/features/iq-auth'/>"
          "</stream:features>");
    xmpp.Authenticate();
    const QByteArray sent = socket.Take();
    const int at = sent.indexOf("id=\"") + 4;
    const QByteArray id = sent.mid(at, sent.indexOf('"', at) - at);
    xmpp.Parse("<iq type='result' id='" + id + "'/>");
    socket.Take();
}

}
