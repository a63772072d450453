// Private-browsing windows: their titles carry a marker ("InPrivate",
// "Incognito", "Private Browsing", "Private Window") in the browser's own
// words. Activity in such a window is recorded as private, with no place,
// and capture never looks up its address. Pure; safe from any thread.
#pragma once

#include <string_view>

namespace tidemark {

// True when the lower-cased title contains "inprivate", "incognito",
// "private browsing" or "private window".
bool is_private_title(std::string_view title);

}  // namespace tidemark
