// The pieces of the search over stored activity that stand on their own:
// splitting the typed text into words, a word's LIKE pattern, and the JSON
// form of a hit. Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "store/records.hpp"

namespace tidemark {

// At most this many words of a search text are looked for.
inline constexpr size_t kMaxSearchWords = 6;

// The words of `text`: split at Unicode white space, the first 6 kept, each
// lower-cased by the full Unicode mapping.
std::vector<std::string> search_words(std::string_view text);

// The LIKE pattern (with "\" as escape) that finds `word` anywhere in a text
// and treats "%", "_" and "\" in it as themselves.
std::string escape_like(std::string_view word);

// {"start","end","program","title","place","clientId","note"}, null for absent values.
void write_search_hit(JsonWriter& out, const SearchHit& hit);

}  // namespace tidemark
