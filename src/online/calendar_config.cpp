#include "online/calendar_config.hpp"

#include <cstdlib>
#include <string_view>

#include "base/text.hpp"

#if !defined(TIDEMARK_BUILTIN_MS_CLIENT_ID) || !defined(TIDEMARK_GOOGLE_API_URL)
#error "cmake/calendar.cmake must give the calendar build settings"
#endif

namespace tidemark {
namespace {

// The environment's value when it is usable, else the built-in one.
std::string configured(const char* name, std::string_view built_in) {
    const char* env = std::getenv(name);
    if (env && is_valid_utf8(env) && !trim_white(env).empty()) return env;
    return std::string(built_in);
}

std::string address(const char* name, std::string_view built_in) {
    std::string out = configured(name, built_in);
    while (out.ends_with('/')) out.pop_back();
    return out;
}

}  // namespace

std::string microsoft_client_id() {
    return configured("TIDEMARK_MS_CLIENT_ID", TIDEMARK_BUILTIN_MS_CLIENT_ID);
}

std::string google_client_id() {
    return configured("TIDEMARK_GOOGLE_CLIENT_ID", TIDEMARK_BUILTIN_GOOGLE_CLIENT_ID);
}

std::string google_client_secret() {
    return configured("TIDEMARK_GOOGLE_CLIENT_SECRET", TIDEMARK_BUILTIN_GOOGLE_CLIENT_SECRET);
}

MicrosoftAddresses microsoft_addresses() {
    const std::string login = address("TIDEMARK_MS_LOGIN_URL", TIDEMARK_MS_LOGIN_URL);
    return {login + "/common/oauth2/v2.0/authorize", login + "/common/oauth2/v2.0/token",
            address("TIDEMARK_MS_GRAPH_URL", TIDEMARK_MS_GRAPH_URL)};
}

GoogleAddresses google_addresses() {
    std::string built_in_api = TIDEMARK_GOOGLE_API_URL;
    while (built_in_api.ends_with('/')) built_in_api.pop_back();
    return {
        address("TIDEMARK_GOOGLE_ACCOUNTS_URL", TIDEMARK_GOOGLE_ACCOUNTS_URL) + "/o/oauth2/v2/auth",
        address("TIDEMARK_GOOGLE_OAUTH_URL", TIDEMARK_GOOGLE_OAUTH_URL) + "/token",
        address("TIDEMARK_GOOGLE_API_URL", TIDEMARK_GOOGLE_API_URL) + "/calendar/v3",
        built_in_api + "/auth/calendar.events.readonly"};
}

}  // namespace tidemark
