// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: arbitrary bytes from a "server", in arbitrary read sizes, through the whole
// client (reader, login steps, answers). Built and run by scripts/fuzz-reader.sh.
#include "platform/xmpp_socket.h"
#include "xmpp/xmpp.h"

#include <cstddef>
#include <cstdint>

namespace {

class NullSocket : public XmppSocket
{
public:
    void SendText(const QByteArray& bytes) override { written += bytes.size(); }
    void StartTls(const QString&, const QString&, std::function<void(const TlsOutcome&)>) override
    {
    }
    bool IsEncrypted() const override { return encrypted; }
    void Close() override { }
    void Abort() override { }
    qint64 written = 0;
    bool encrypted = false;
};

const QStringList kEvents = { "stream_opened", "stream_error", "stream_refused", "tls_required",
    "tls_untrusted", "tls_fail", "iq", "auth_success", "auth_fail", "iq_query_get",
    "iq_query_result", "iq_roster_result", "iq_query_error", "presence", "message" };

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the read size, the second the client's situation.
    const size_t chunk = 1 + data[0] % 64;
    NullSocket socket;
    socket.encrypted = data[1] & 1;
    XMPP client;
    client.Server = "example.org";
    client.UserName = "jan";
    client.Password = "tajne";
    client.RequireTls = data[1] & 2;
    client.Socket = &socket;
    client.SetEventHandler([&] {
        TPL e;
        for (const QString& name : kEvents) {
            if (client.TakeEvent(name, e) && name == "stream_opened")
                client.Authenticate();
        }
    });
    client.OpenStream();
    for (size_t at = 2; at < size; at += chunk) {
        const size_t n = std::min(chunk, size - at);
        client.Parse(QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(n)));
        client.CheckQueryTimeouts();
    }
    return 0;
}
