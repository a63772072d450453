// The one-shot listener a browser sign-in is sent back to.
//
// A browser flow binds a `LoopbackListener` on 127.0.0.1 (the system picks
// the port), hands the browser an address that returns to that port, and
// waits in `catch_loopback_redirect` for the browser's request. Only a GET of
// the expected path whose query holds "code" or "error" ends the wait; any
// other request (a favicon, a reload without query, another path or method,
// a target that does not parse) is answered and the wait goes on.
//
// What reaches the port is untrusted: every account on the computer can
// connect to 127.0.0.1. Each connection's owner is looked up as soon as it
// is accepted, and one from a process of another account is closed there
// and then, unread and unanswered: it takes no slot and holds up nothing,
// however many there are, so only the user's own browser can end the wait
// and it is answered at once whatever others do. The user's own request is
// read until the blank line that ends its head, in as many pieces as it
// comes, but never more than 8 KiB of it (a longer head is answered 431),
// and a connection silent for 2 seconds, or without a whole head after 10,
// is answered 408. The user's own connections are read side by side (up to
// 16 at once), so a slow or idle one holds up no other. Every answer closes
// its connection.
//
// This is a small reader of its own rather than a library's HTTP server:
// the one Debian packages reads a request line or a header whole, without
// a bound, before its size checks run.
//
// The flow that binds a listener owns it and closes it when the flow ends,
// so a request arriving later finds nothing listening. A listener is used by
// one thread at a time; the cancel flag may be set from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "online/loopback_peer.hpp"

namespace tidemark {

// The caught request's query, form-decoded: pairs with an empty value are
// left out, and for a repeated key the last non-empty value wins.
using RedirectQuery = std::map<std::string, std::string>;

class LoopbackListener {
  public:
    // A TCP listener on 127.0.0.1, on a port the system picks, telling its
    // peers' owners from `tables`. Fails with "Could not get ready to sign
    // in on this computer."
    static std::expected<LoopbackListener, std::string> bind_local(SocketTables tables = {});

    LoopbackListener(LoopbackListener&& other) noexcept;
    LoopbackListener& operator=(LoopbackListener&& other) noexcept;
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;
    ~LoopbackListener();

    // The port the system chose, or the system's error text.
    std::expected<uint16_t, std::string> port() const;

    // The socket, for the wait below; -1 once moved from.
    int fd() const { return fd_; }

    // Where the owners of its connections are read.
    const SocketTables& tables() const { return tables_; }

  private:
    LoopbackListener(int fd, SocketTables tables) : fd_(fd), tables_(std::move(tables)) {}
    int fd_ = -1;
    SocketTables tables_;
};

// Waits for the browser's request of `path` ("/sso", "/ms", "/google") and
// gives its query. Polls every 50 ms: fails with "Sign-in cancelled." once
// `cancel` is set (checked first), and with "That took too long. Start the
// sign-in again." when `timeout`, counted from this call, has passed. Fails
// with the system's text when the listener cannot be made non-blocking.
// The awaited request is answered with `loopback_reply_page` before this
// returns; connections still open then are closed unanswered.
std::expected<RedirectQuery, std::string> catch_loopback_redirect(LoopbackListener& listener,
                                                                  const std::atomic<bool>& cancel,
                                                                  std::chrono::milliseconds timeout,
                                                                  std::string_view path);

// The path and raw query of a request target read as "http://127.0.0.1"
// followed by the target; nothing when that is not a URL. Dot segments are
// removed from the path; the query is as sent, without its "?".
struct LoopbackTarget {
    std::string path;
    std::string query;
};
std::optional<LoopbackTarget> parse_loopback_target(std::string_view target);

// Decodes an application/x-www-form-urlencoded query into the map above:
// "+" is a space, valid "%XX" escapes are decoded, invalid UTF-8 becomes
// U+FFFD.
RedirectQuery read_redirect_query(std::string_view query);

// Writes the 200 answer, the close-this-tab page, to the connection `fd`;
// a failed write is ignored.
void loopback_reply_page(int fd);

}  // namespace tidemark
