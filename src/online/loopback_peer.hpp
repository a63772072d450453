// Who is at the other end of a connection on 127.0.0.1: the account that
// owns the connecting socket, as the kernel's socket tables say.
//
// The browser sign-ins take an answer only from the user's own processes;
// every account on the computer can reach 127.0.0.1. On Linux the kernel
// lists every TCP socket of the network namespace with its owner in
// /proc/net/tcp, where the connecting end of a loopback connection appears
// with our end as its remote address; an IPv6 socket connected to
// 127.0.0.1 (through its mapped address, ::ffff:127.0.0.1) is listed in
// /proc/net/tcp6 instead, with both ends in that mapped form. Plain
// functions; safe from any thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace tidemark {

// Where the kernel lists the TCP sockets (tests point them elsewhere).
struct SocketTables {
    std::filesystem::path ipv4 = "/proc/net/tcp";
    std::filesystem::path ipv6 = "/proc/net/tcp6";
};

// The owners of the sockets at the other end of the accepted IPv4 loopback
// connections `connections`, in their order, read from `tables` once for
// them all (the IPv6 table only for those the IPv4 one does not list).
// Nothing for a connection whose owner cannot be told (not IPv4, no such
// entry, a socket already closed or owned by no one, a table unreadable),
// which callers treat as a stranger's.
std::vector<std::optional<uid_t>> loopback_peer_owners(std::span<const int> connections,
                                                       const SocketTables& tables = {});

}  // namespace tidemark
