// The XMPP link's TCP client.
#include "platform/client_socket.h"

ClientSocket::ClientSocket(QObject* parent)
    : QObject(parent)
{
}
