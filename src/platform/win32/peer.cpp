#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdint>
#include <vector>

#include "platform/peer.h"
#include "platform/socket.h"
#include "platform/win32/handle.h"
#include "platform/win32/lazy.h"

namespace vorlix::platform::detail {

namespace {

// The client end of a loopback connection to `server_port`, from the row of the TCP table whose
// local end is 127.0.0.1:`client_port` and whose remote end is our port.
struct ClientEnd {
    enum class Kind { Found, Missing, Unknown } kind;
    DWORD pid = 0;
    DWORD state = 0;
};

ClientEnd client_end(std::uint16_t client_port, std::uint16_t server_port)
{
    // Resolved on first use: iphlpapi (with dnsapi and nsi behind it) is not loaded at start,
    // and under Wine, where the table is never read, not at all.
    static const auto tcp_table = lazy_proc<decltype(GetExtendedTcpTable)>(L"iphlpapi.dll", "GetExtendedTcpTable");
    if (!tcp_table)
        return { ClientEnd::Kind::Unknown };
    std::vector<unsigned char> table(16 * 1024);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ULONG size = static_cast<ULONG>(table.size());
        DWORD rc = tcp_table(table.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
        if (rc == ERROR_INSUFFICIENT_BUFFER) {
            // Connections come and go between the two calls: leave room for a few more.
            table.resize(size + 4096);
            continue;
        }
        if (rc != NO_ERROR)
            return { ClientEnd::Kind::Unknown };
        const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table.data());
        const u_long loopback = htonl(INADDR_LOOPBACK);
        for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& row = rows->table[i];
            // The ports are in network order in the low 16 bits.
            if (row.dwLocalAddr == loopback && row.dwRemoteAddr == loopback
                && ntohs(static_cast<u_short>(row.dwLocalPort)) == client_port
                && ntohs(static_cast<u_short>(row.dwRemotePort)) == server_port)
                return { ClientEnd::Kind::Found, row.dwOwningPid, row.dwState };
        }
        return { ClientEnd::Kind::Missing };
    }
    return { ClientEnd::Kind::Unknown };
}

// Wine lists connections but names no owner (0 in every row); Windows always names the owner
// of an open connection.
bool owners_untold()
{
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

// The user of a process's token as its SID bytes; empty when the token cannot be read.
std::vector<unsigned char> token_user(HANDLE process)
{
    std::vector<unsigned char> user;
    Handle token;
    if (!OpenProcessToken(process, TOKEN_QUERY, token.out()))
        return user;
    DWORD length = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &length);
    std::vector<unsigned char> info(length);
    if (length && GetTokenInformation(token.get(), TokenUser, info.data(), length, &length)) {
        PSID sid = reinterpret_cast<const TOKEN_USER*>(info.data())->User.Sid;
        if (IsValidSid(sid)) {
            const auto* bytes = static_cast<const unsigned char*>(sid);
            user.assign(bytes, bytes + GetLengthSid(sid));
        }
    }
    return user;
}

class WinPeers final : public Peers {
public:
    PeerUser user_of(const Socket& connection) override
    {
        if (connection.peer_port() == 0)
            return PeerUser::Other;
        // Wine names no owner in any row, so every connection there gets the same verdict
        // whatever its row says (below); reading the table would only cost time: under Wine
        // one read takes 25 ms with ten connections open and a second with a thousand (closed
        // connections waiting out their time included), and it was read once per connection.
        if (owners_untold())
            return PeerUser::Same;
        ClientEnd end = client_end(connection.peer_port(), connection.local_port());
        if (end.kind == ClientEnd::Kind::Unknown)
            return PeerUser::Other;
        // A client end that is no longer open (gone from the table, or closing with no owner left)
        // cannot read a reply, and every request that changes anything carries the token, which
        // only a reply gives. It is served: a window's goodbye, sent while the browser closes,
        // still ends the program instead of waiting for the pings to stop.
        if (end.kind == ClientEnd::Kind::Missing)
            return PeerUser::Same;
        DWORD pid = end.pid;
        // On Windows an owner of 0 is an end already closed (TIME_WAIT), unless the row says it
        // is still connected.
        if (pid == 0)
            return end.state != MIB_TCP_STATE_ESTAB ? PeerUser::Same : PeerUser::Other;
        if (pid == GetCurrentProcessId())
            return PeerUser::Same;
        static const std::vector<unsigned char> OWN = token_user(GetCurrentProcess());
        // Another user's process cannot even be opened without rights this program does not
        // ask for; that refusal is an answer too.
        Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        if (!process)
            return PeerUser::Other;
        std::vector<unsigned char> user = token_user(process.get());
        return !OWN.empty() && user == OWN ? PeerUser::Same : PeerUser::Other;
    }
};

} // namespace

Peers& system_peers()
{
    static WinPeers peers;
    return peers;
}

} // namespace vorlix::platform::detail
