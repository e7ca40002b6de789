// Whose process is at the other end of an accepted loopback connection. The local server asks
// before it reads a byte, so another user's process on the same PC (a shared or terminal
// server PC) is never served, not even an answer to a wrong token.
// The system's answer is the backend's; a test installs its own with `install_peers`.
#pragma once

#include <cstdint>

namespace vorlix::platform {

class Socket;

enum class PeerUser {
    Same,  // the connecting process runs as the program's own user
    Other, // another user's, or one whose user cannot be told (refused alike)
};

class Peers {
public:
    virtual ~Peers() = default;
    // Windows: the owning process of the connection's other end (the TCP table with owning
    // process ids, found by the peer's port) and its token's user against the program's.
    // Off Windows: Same (Linux users are not separated here; the token still guards POST).
    virtual PeerUser user_of(const Socket& connection) = 0;
};

Peers& peers();
// Replaces the backend (a test's fake); null puts the system's back.
void install_peers(Peers* backend);

} // namespace vorlix::platform
