// Clients: local ones, the business's, and the non-billable pseudo-clients.
#include "store/store.hpp"

namespace tidemark {

std::optional<NonBillableKind> find_non_billable_kind(std::string_view key) {
    for (const NonBillableKind& kind : non_billable_kinds) {
        if (kind.key == key) return kind;
    }
    return std::nullopt;
}

}  // namespace tidemark
