// Taking rules out of the program as a JSON text and bringing them back.
//
// The export names each rule's client by name, since ids differ between
// installations, and leaves out what stays with the installation (id, hits,
// order, job and on/off state). It is the one JSON text the program writes in
// pretty form: keys sorted in byte order at every level, two-space indent.
// The import finds each item's client by name (ASCII case ignored), checks
// the rule as the editor does, skips rules already there, and stores the
// others as new rules, reporting every item it skips.
//
// Thread safety: none of its own. Callers hold the engine lock, which
// serialises every use of the `Store`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "store/store.hpp"

namespace tidemark {

struct ImportResult {
    int64_t added = 0;
    std::vector<std::string> skipped;  // one sentence per item not stored, in item order

    bool operator==(const ImportResult&) const = default;
};

inline constexpr size_t kMaxImportItems = 200;
// A pasted text larger or deeper than this is refused before it is read.
inline constexpr size_t kMaxImportBytes = 1 << 20;
inline constexpr size_t kMaxImportDepth = 64;

std::expected<std::string, std::string> export_rules(Store& store);

std::expected<ImportResult, std::string> import_rules(Store& store, std::string_view text);

}  // namespace tidemark
