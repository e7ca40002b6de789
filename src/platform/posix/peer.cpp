#include "platform/peer.h"

namespace vorlix::platform::detail {

namespace {
class PosixPeers final : public Peers {
public:
    PeerUser user_of(const Socket&) override { return PeerUser::Same; }
};
}

Peers& system_peers()
{
    static PosixPeers peers;
    return peers;
}

} // namespace vorlix::platform::detail
