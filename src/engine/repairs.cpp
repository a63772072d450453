#include "engine/repairs.hpp"

namespace tidemark {

DbResult<void> reset_program_labels(Store& store) {
    auto flag = store.get_setting(kLookRulesFlag);
    if (!flag) return std::unexpected(std::move(flag.error()));
    if (*flag == kLookRulesDone) return {};
    if (auto cleared = store.clear_program_names(); !cleared) return cleared;
    if (auto deleted = store.delete_icons_of_size(kBrokenIconBytes); !deleted) return deleted;
    return store.set_setting(kLookRulesFlag, kLookRulesDone);
}

DbResult<std::optional<std::string>> tidy_fragments_done(Store& store) {
    return store.get_setting(kTidyFragmentsFlag);
}

DbResult<void> mark_tidy_fragments_done(Store& store) {
    return store.set_setting(kTidyFragmentsFlag, kTidyFragmentsDone);
}

}  // namespace tidemark
