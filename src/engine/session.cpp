#include "engine/session.hpp"

#include "base/json.hpp"
#include "base/text.hpp"

namespace tidemark {

std::vector<Org> parse_session_orgs(std::string_view text) {
    auto json = parse_json(text);
    if (!json || !json->is_array()) return {};
    std::vector<Org> orgs;
    orgs.reserve(json->size());
    for (const auto& pair : *json) {
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
            return {};
        }
        orgs.push_back({pair[0].get<std::string>(), pair[1].get<std::string>()});
    }
    return orgs;
}

std::expected<std::optional<Session>, std::string> load_session(const SettingReader& get_setting,
                                                                TokenProtection& protection) {
    auto stored = get_setting(kSessionToken);
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return std::nullopt;
    auto token = unprotect_secret(protection, **stored);
    if (!token) return std::nullopt;

    Session session;
    session.token = std::move(*token);
    auto orgs = get_setting(kSessionOrgs);
    if (!orgs) return std::unexpected(orgs.error());
    session.orgs = parse_session_orgs(orgs->value_or(""));
    auto org_id = get_setting(kSessionOrgId);
    if (!org_id) return std::unexpected(org_id.error());
    session.org_id = org_id->value_or("");
    for (const Org& org : session.orgs) {
        if (org.id == session.org_id) {
            session.org_name = org.name;
            break;
        }
    }
    auto email = get_setting(kSessionEmail);
    if (!email) return std::unexpected(email.error());
    session.email = email->value_or("");
    return session;
}

DbResult<void> save_session(Store& store, std::string_view token_hex, std::string_view email,
                            const std::vector<Org>& orgs, std::string_view org_id) {
    JsonWriter pairs;
    pairs.begin_array();
    for (const Org& org : orgs) pairs.begin_array().value(org.id).value(org.name).end_array();
    pairs.end_array();
    return store.transaction([&]() -> DbResult<void> {
        for (auto [key, value] :
             {std::pair{kSessionToken, token_hex}, std::pair{kSessionEmail, trim_white(email)},
              std::pair{kSessionOrgs, std::string_view(pairs.str())},
              std::pair{kSessionOrgId, org_id}}) {
            if (auto stored = store.set_setting(key, value); !stored) return stored;
        }
        return {};
    });
}

DbResult<void> clear_session(Store& store) {
    return store.transaction([&]() -> DbResult<void> {
        for (auto key :
             {kSessionToken, kSessionEmail, kSessionOrgs, kSessionOrgId, kClientsLeftOut}) {
            if (auto deleted = store.delete_setting(key); !deleted) return deleted;
        }
        return {};
    });
}

}  // namespace tidemark
