// Who is at the other end of a connection on 127.0.0.1: the account that
// owns the connecting socket, as the kernel's socket table says.
//
// The browser sign-ins take an answer only from the user's own processes;
// every account on the computer can reach 127.0.0.1. On Linux the kernel
// lists every TCP socket of the network namespace with its owner in
// /proc/net/tcp, where the connecting end of a loopback connection appears
// with our end as its remote address. A plain function; safe from any thread.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace tidemark {

// The owner of the socket at the other end of the accepted IPv4 loopback
// connection `fd`, read from `table` (the kernel's by default); nothing when
// it cannot be told (not IPv4, no such entry, a socket already closed or
// owned by no one, the table unreadable), which callers treat as a stranger.
std::optional<uid_t> loopback_peer_owner(int fd,
                                         const std::filesystem::path& table = "/proc/net/tcp");

}  // namespace tidemark
