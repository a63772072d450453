#include "online/loopback_peer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace tidemark {
namespace {

// The kernel's form of an IPv4 address and port: the address's four bytes
// as the machine reads them, then the port, in upper-case hex. In the IPv6
// table the same address is the mapped one: ::ffff: before the four bytes.
std::string table_address(const sockaddr_in& address, bool mapped) {
    char text[48];
    std::snprintf(text, sizeof text, "%s%08X:%04X", mapped ? "0000000000000000FFFF0000" : "",
                  static_cast<unsigned>(address.sin_addr.s_addr),
                  static_cast<unsigned>(ntohs(address.sin_port)));
    return text;
}

bool ipv4_name(int fd, bool peer, sockaddr_in& out) {
    socklen_t len = sizeof out;
    auto* name = reinterpret_cast<sockaddr*>(&out);
    const int rc = peer ? getpeername(fd, name, &len) : getsockname(fd, name, &len);
    return rc == 0 && len == sizeof out && out.sin_family == AF_INET;
}

// The next word of `line` (split at blanks), taken off its front.
std::string_view next_word(std::string_view& line) {
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    const size_t end = std::min(line.find(' '), line.size());
    const std::string_view word = line.substr(0, end);
    line.remove_prefix(end);
    return word;
}

// One connection still to be told: its index among the connections, and
// its listener's end as the table writes it.
struct Wanted {
    size_t index;
    std::string our_end;
};

// Reads `table` for the connecting ends in `wanted` (keyed by the end as
// the table writes it), setting each one's owner in `owners` and taking it
// out of `wanted`.
void read_table(const std::filesystem::path& table, std::map<std::string, Wanted>& wanted,
                std::vector<std::optional<uid_t>>& owners) {
    std::ifstream in(table);
    std::string text;
    std::getline(in, text);  // the column titles
    // Columns: slot, local address, remote address, state, queues, timer,
    // retransmits, uid, timeout, inode.
    while (!wanted.empty() && std::getline(in, text)) {
        std::string_view line = text;
        (void)next_word(line);
        const std::string_view local = next_word(line);
        const std::string_view remote = next_word(line);
        const auto found = wanted.find(std::string(local));
        if (found == wanted.end() || remote != found->second.our_end) continue;
        std::string_view column[7];
        for (std::string_view& word : column) word = next_word(line);
        const std::string_view uid = column[4], inode = column[6];
        const size_t index = found->second.index;
        wanted.erase(found);
        // A socket its process has let go of (closing, or waiting out its
        // time) has no inode and no longer says who owned it.
        if (inode.empty() || inode == "0") continue;
        uid_t owner = 0;
        auto [end, ec] = std::from_chars(uid.data(), uid.data() + uid.size(), owner);
        if (ec == std::errc() && end == uid.data() + uid.size()) owners[index] = owner;
    }
}

}  // namespace

std::vector<std::optional<uid_t>> loopback_peer_owners(std::span<const int> connections,
                                                       const SocketTables& tables) {
    std::vector<std::optional<uid_t>> owners(connections.size());
    std::map<std::string, Wanted> ipv4, ipv6;
    for (size_t i = 0; i < connections.size(); ++i) {
        sockaddr_in ours{}, theirs{};
        if (!ipv4_name(connections[i], false, ours) || !ipv4_name(connections[i], true, theirs))
            continue;
        ipv4.emplace(table_address(theirs, false), Wanted{i, table_address(ours, false)});
        ipv6.emplace(table_address(theirs, true), Wanted{i, table_address(ours, true)});
    }
    if (ipv4.empty()) return owners;
    read_table(tables.ipv4, ipv4, owners);
    // Only the ends the IPv4 table did not list are looked for in the other.
    std::vector<bool> unlisted(connections.size(), false);
    for (const auto& [end, left] : ipv4) unlisted[left.index] = true;
    std::erase_if(ipv6, [&](const auto& entry) { return !unlisted[entry.second.index]; });
    if (!ipv6.empty()) read_table(tables.ipv6, ipv6, owners);
    return owners;
}

}  // namespace tidemark
