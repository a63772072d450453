// Client hints: small JSON files that another program on this computer
// leaves in the hints folder to say which client the user is working for in
// that program right now. One file holds one hint:
//   {"version": 1, "app": "...", "program": "...", "clientId": "...", "client": "..."}
// with at least one of "clientId" (the client's id on the business server)
// and "client" (the client's name). A file counts while its last write is at
// most 1800 seconds old; nothing here ever writes or deletes one.
//
// A ClientHintCache keeps what each file held until the file's size, time
// or identity changes, so a lookup over an unchanged folder only lists it;
// the bytes read by one lookup are bounded, and files left unread for that
// are read by the following lookups. Hint files are outside input: only
// regular files of at most 64 KiB are read, and a read never blocks (a FIFO
// named "x.json" is skipped). Every problem only drops a candidate; there is
// no error result.
//
// The free functions keep no state and may be called from any thread. A
// cache belongs to one thread: the tick thread keeps one and looks up once
// per sample, with no lock held.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tidemark {

inline constexpr int64_t kHintFreshSecs = 1800;
inline constexpr size_t kMaxHintFileBytes = 64 * 1024;

// One valid hint, every text trimmed and non-empty; at least one of
// client_id and client is present.
struct ClientHint {
    std::string app;
    std::string program;
    std::optional<std::string> client_id;
    std::optional<std::string> client;
};

// What the lookup reads of a stored client. The engine fills these from its
// client records, in the store's order (by name), so the first client by
// name wins when two share a server id or a lower-cased name.
struct HintClient {
    int64_t id = 0;
    std::string name;
    std::optional<std::string> remote_id;
};

// The hints folder: $TIDEMARK_HINTS_DIR when it holds non-empty valid UTF-8;
// else "Marrowfen/tidemark-hints" inside $LOCALAPPDATA; else inside
// $XDG_DATA_HOME (when absolute), else inside ~/.local/share. Nothing when none of these can
// be read (then no hint is looked up). `getenv` reads one variable.
std::optional<std::filesystem::path> hints_folder(
    const std::function<const char*(const char*)>& getenv);

// What the files of one hints folder held, per file, between lookups.
class ClientHintCache {
  public:
    // Bytes of hint files one lookup reads at most (at least one file is
    // always read when one is waiting).
    explicit ClientHintCache(size_t max_read_bytes = 256 * 1024)
        : max_read_bytes_(max_read_bytes) {}

    // As read_client_hints, from the cache where a file is unchanged. A
    // changed file that does not fit this lookup's budget is left out of
    // this lookup only.
    std::vector<ClientHint> read(const std::filesystem::path& folder, std::string_view program,
                                 std::chrono::system_clock::time_point now);
    // As find_client_hint, over read().
    std::optional<int64_t> find(const std::filesystem::path& folder, std::string_view program,
                                std::string_view title, std::span<const HintClient> clients,
                                std::chrono::system_clock::time_point now);
    // How many files the lookups have read and parsed since the cache was made.
    size_t files_read() const { return files_read_; }

  private:
    struct Entry {
        uint64_t device = 0, inode = 0;
        int64_t size = 0, mtime_sec = 0, mtime_nsec = 0;
        std::optional<ClientHint> hint;
    };
    size_t max_read_bytes_;
    size_t files_read_ = 0;
    std::filesystem::path folder_;
    std::map<std::string, Entry> entries_;
};

// The local id of the client that a fresh hint for `program` names, or
// nothing. With two or more hints for the program, only those whose app
// occurs in the title (both lower-cased) stay; the first that resolves wins.
std::optional<int64_t> find_client_hint(const std::filesystem::path& folder,
                                        std::string_view program, std::string_view title,
                                        std::span<const HintClient> clients,
                                        std::chrono::system_clock::time_point now);

// The valid, fresh hints in `folder` whose program equals `program` ignoring
// ASCII case, in the order the folder listing gives them. An unlistable
// folder gives an empty list.
std::vector<ClientHint> read_client_hints(const std::filesystem::path& folder,
                                          std::string_view program,
                                          std::chrono::system_clock::time_point now);

// The hint held by one file's text, or nothing when the text is not exactly
// one hint object (BOM, invalid UTF-8, trailing text, "version" other than
// the integer 1, empty "app" or "program", neither client key).
std::optional<ClientHint> parse_client_hint(std::string_view text);

// The trimmed text of `key` when it is a string that is not empty after trimming.
std::optional<std::string> hint_text_field(const nlohmann::json& value, std::string_view key);

// Removes, keeping order, every hint whose lower-cased app does not occur in
// `lowered_title`.
void keep_hints_in_title(std::vector<ClientHint>& hints, std::string_view lowered_title);

// The client a hint names: by server id (exact bytes) first, then by name
// (both sides lower-cased); the first match in list order.
std::optional<int64_t> resolve_hint_client(const ClientHint& hint,
                                           std::span<const HintClient> clients);

}  // namespace tidemark
