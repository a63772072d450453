// The pieces of the search over stored activity that stand on their own:
// splitting the typed text into words, the SQL function that matches a row's
// texts, and the JSON form of a hit. Safe from any thread; the function is
// registered once per connection when the store opens.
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

// Registers on `db` the SQL function the search matches rows with.
DbResult<void> register_search_function(Db& db);

// {"start","end","program","title","place","clientId","note"}, null for absent values.
void write_search_hit(JsonWriter& out, const SearchHit& hit);

}  // namespace tidemark
