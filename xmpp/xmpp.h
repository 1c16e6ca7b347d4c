// The one XMPP client object: account, identity and the socket all its output goes to.
#pragma once

#include <QString>
#include <cstdint>

class ClientSocket;

class XMPP
{
public:
    XMPP();

    int64_t StartTime = 0;
    QString UserName;
    QString Password;
    QString Server;
    QString Resource;
    QString ClientName;
    QString ClientVersion;
    QString ClientOS;
    bool StreamOpen = false;
    bool Authenticated = false;
    ClientSocket* Socket = nullptr;
};
