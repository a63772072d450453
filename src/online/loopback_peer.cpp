#include "online/loopback_peer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace tidemark {
namespace {

// The kernel's form of an IPv4 address and port: the address's four bytes
// as the machine reads them, then the port, in upper-case hex.
std::string table_address(const sockaddr_in& address) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(address.sin_addr.s_addr),
                  static_cast<unsigned>(ntohs(address.sin_port)));
    return text;
}

bool ipv4_name(int fd, bool peer, sockaddr_in& out) {
    socklen_t len = sizeof out;
    auto* name = reinterpret_cast<sockaddr*>(&out);
    const int rc = peer ? getpeername(fd, name, &len) : getsockname(fd, name, &len);
    return rc == 0 && len == sizeof out && out.sin_family == AF_INET;
}

}  // namespace

std::optional<uid_t> loopback_peer_owner(int fd, const std::filesystem::path& table) {
    sockaddr_in ours{}, theirs{};
    if (!ipv4_name(fd, false, ours) || !ipv4_name(fd, true, theirs)) return std::nullopt;
    const std::string their_end = table_address(theirs);
    const std::string our_end = table_address(ours);

    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the column titles
    // Columns: slot, local address, remote address, state, queues, timer,
    // retransmits, uid, timeout, inode.
    while (std::getline(in, line)) {
        std::istringstream columns(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (!(columns >> slot >> local >> remote >> state >> queues >> timer >> retransmits >>
              uid >> timeout >> inode))
            continue;
        if (local != their_end || remote != our_end) continue;
        // A socket its process has let go of (closing, or waiting out its
        // time) has no inode and no longer says who owned it.
        if (inode == "0") return std::nullopt;
        uid_t owner = 0;
        auto [end, ec] = std::from_chars(uid.data(), uid.data() + uid.size(), owner);
        if (ec != std::errc() || end != uid.data() + uid.size()) return std::nullopt;
        return owner;
    }
    return std::nullopt;
}

}  // namespace tidemark
