#include "engine/state.hpp"

#include "base/json.hpp"
#include "base/settings_int.hpp"

namespace tidemark {

namespace {

EngineResult<std::vector<std::string>> read_string_list(Store& store, std::string_view key) {
    auto text = store.get_setting(key);
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::vector<std::string>{};
    auto json = parse_json(**text);
    if (!json || !json->is_array()) return std::vector<std::string>{};
    std::vector<std::string> list;
    list.reserve(json->size());
    for (const auto& item : *json) {
        if (!item.is_string()) return std::vector<std::string>{};
        list.push_back(item.get<std::string>());
    }
    return list;
}

}  // namespace

EngineResult<std::optional<Session>> load_session(EngineState& state) {
    return load_session([&](std::string_view key) { return state.store.get_setting(key); },
                        *state.protection);
}

EngineResult<bool> consented(EngineState& state) {
    auto version = state.store.latest_consent_version();
    if (!version) return std::unexpected(version.error());
    return version->has_value() && **version >= kConsentVersion;
}

EngineResult<bool> may_track(EngineState& state) {
    auto ok = consented(state);
    if (!ok || !*ok) return ok;
    if (!state.sign_in_required) return true;
    auto session = load_session(state);
    if (!session) return std::unexpected(session.error());
    return session->has_value();
}

EngineResult<PauseState> read_pause(EngineState& state, int64_t now) {
    auto until = read_setting_i64(state.store, kPausedUntil);
    if (!until) return std::unexpected(until.error());
    if (*until && **until > now) return PauseState{true, **until};
    return PauseState{};
}

EngineResult<std::vector<std::string>> read_ignored_programs(Store& store) {
    return read_string_list(store, "ignored_programs");
}

EngineResult<std::vector<std::string>> read_excluded_programs(Store& store) {
    return read_string_list(store, "excluded_programs");
}

EngineResult<int64_t> read_retention_days(Store& store) {
    auto days = read_setting_i64(store, "retention_days");
    if (!days) return std::unexpected(days.error());
    if (!*days || **days < 1) return kDefaultRetentionDays;
    return **days;
}

EngineResult<std::optional<int64_t>> read_setting_i64(Store& store, std::string_view key) {
    auto text = store.get_setting(key);
    if (!text) return std::unexpected(text.error());
    if (!*text) return std::nullopt;
    return parse_setting_int(**text);
}

EngineResult<void> write_finished(EngineState& state, std::vector<FinishedSession> pieces) {
    for (auto& piece : pieces) state.unwritten.push_back(std::move(piece));
    size_t written = 0;
    EngineResult<void> result;
    for (; written < state.unwritten.size(); ++written) {
        result = state.store.insert_sample(state.unwritten[written]);
        if (!result) break;
    }
    state.unwritten.erase(state.unwritten.begin(),
                          state.unwritten.begin() + static_cast<ptrdiff_t>(written));
    return result;
}

EngineResult<void> write_finished(EngineState& state, std::optional<FinishedSession> piece) {
    std::vector<FinishedSession> pieces;
    if (piece) pieces.push_back(std::move(*piece));
    return write_finished(state, std::move(pieces));
}

}  // namespace tidemark
