// Large command replies, held for the page to fetch.
//
// A reply handed to the page through the web channel is escaped into the
// channel's own JSON message, copied across the engine and parsed twice; for
// a day of thousands of tiles that is tens of milliseconds. So a reply over
// `kShelvedBytes` is put here under its call number instead, and the page
// reads it as it came from the program, once, from the page's own origin:
// tidemark://app/reply/<call> (see PageSchemeHandler). Each is given out
// once; the shelf holds the last `kMostShelved` at most, so replies a page
// never fetched (it was reloaded meanwhile) do not pile up.
// User-interface thread only.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <map>
#include <optional>

namespace tidemark::shell {

class ReplyShelf {
  public:
    static constexpr qsizetype kShelvedBytes = 16 * 1024;
    static constexpr size_t kMostShelved = 16;

    void put(uint64_t call, QByteArray reply);
    // The reply put under `call`, taken off the shelf; none when unknown.
    std::optional<QByteArray> take(uint64_t call);

  private:
    std::map<uint64_t, QByteArray> held_;
};

}  // namespace tidemark::shell
