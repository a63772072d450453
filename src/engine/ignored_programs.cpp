#include <algorithm>

#include "base/json.hpp"
#include "base/text.hpp"
#include "engine/engine.hpp"
#include "engine/state.hpp"
#include "store/orders.hpp"

namespace tidemark {

namespace {

constexpr std::string_view kIgnoredPrograms = "ignored_programs";

EngineResult<std::vector<std::string>> store_list(Store& store, std::vector<std::string> list) {
    auto stored = store.set_setting(kIgnoredPrograms, write_json_string_list(list));
    if (!stored) return std::unexpected(stored.error());
    return list;
}

}  // namespace

EngineResult<std::vector<std::string>> Engine::ignore_program(std::string_view name,
                                                              bool remove_past, int64_t now) {
    const std::string program(trim_white(name));
    if (program.empty()) return std::unexpected(std::string("Which app?"));
    std::lock_guard lock(mutex_);
    auto written = write_finished(state_, end_open_session(state_.tracker, now));
    if (!written) return std::unexpected(written.error());
    auto list = read_ignored_programs(state_.store);
    if (!list) return list;
    if (std::ranges::none_of(*list, [&](const auto& p) { return ascii_iequal(p, program); })) {
        list->push_back(program);
        sort_by_lower_case(*list);
    }
    // The list and the erasing of past time go together: a refusal changes nothing.
    return state_.store.transaction([&]() -> EngineResult<std::vector<std::string>> {
        auto stored = store_list(state_.store, std::move(*list));
        if (!stored || !remove_past) return stored;
        auto erased = state_.store.delete_unconfirmed_samples_of_program(program);
        if (!erased) return std::unexpected(erased.error());
        return stored;
    });
}

EngineResult<std::vector<std::string>> Engine::ignored_programs() {
    std::lock_guard lock(mutex_);
    return read_ignored_programs(state_.store);
}

EngineResult<std::vector<std::string>> Engine::unignore_program(std::string_view name) {
    std::lock_guard lock(mutex_);
    auto list = read_ignored_programs(state_.store);
    if (!list) return list;
    std::erase_if(*list, [&](const auto& p) { return ascii_iequal(p, name); });
    return store_list(state_.store, std::move(*list));
}

}  // namespace tidemark
