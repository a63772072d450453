#include "capture/private_title.hpp"

#include <string>

#include "base/text.hpp"

namespace tidemark {

bool is_private_title(std::string_view title) {
    std::string lower = to_lower_full(title);
    for (std::string_view marker :
         {"inprivate", "incognito", "private browsing", "private window"}) {
        if (lower.find(marker) != std::string::npos) return true;
    }
    return false;
}

}  // namespace tidemark
