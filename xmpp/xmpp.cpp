// The one XMPP client object.
#include "xmpp/xmpp.h"

#include <ctime>

XMPP::XMPP()
    : StartTime(int64_t(std::time(nullptr)))
{
}
