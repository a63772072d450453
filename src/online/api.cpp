#include "online/api.hpp"

#include <cstdlib>

#include "base/json.hpp"
#include "base/text.hpp"
#include "http/client.hpp"
#include "online/http_answer.hpp"

#ifndef TIDEMARK_DEFAULT_API
#error "TIDEMARK_DEFAULT_API must name the built-in business server address"
#endif

namespace tidemark {
namespace {

std::string without_trailing_slashes(std::string_view base) {
    // "/" is a single byte that never occurs inside a multi-byte UTF-8
    // sequence, so trimming bytes never cuts a character.
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base);
}

// The sentence for a request to the server that brought no answer.
std::string failure_sentence(const HttpFailure& failed, int64_t limit) {
    switch (failed.kind) {
        case HttpFailure::Kind::too_large:
            return too_large_sentence("The server", limit);
        case HttpFailure::Kind::unreadable:
            return "The server's answer could not be read.";
        default:
            return failed.detail;
    }
}

}  // namespace

struct ServerApi::Impl {
    std::string base;
    std::chrono::milliseconds timeout;
    // Name look-ups and TLS sessions are kept between requests.
    std::unique_ptr<HttpShare> share;
};

ServerApi::ServerApi(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ServerApi::~ServerApi() = default;
ServerApi::ServerApi(ServerApi&&) noexcept = default;
ServerApi& ServerApi::operator=(ServerApi&&) noexcept = default;

const std::string& ServerApi::base() const { return impl_->base; }

std::expected<ServerApi, std::string> build_server_api(std::string_view base,
                                                       std::chrono::milliseconds timeout) {
    auto impl = std::make_unique<ServerApi::Impl>();
    impl->base = without_trailing_slashes(base);
    impl->timeout = timeout;
    impl->share = HttpShare::create();
    if (!impl->share) return std::unexpected("http client");
    return ServerApi(std::move(impl));
}

ApiReply ServerApi::send(const ApiRequest& request) {
    HttpRequest http;
    http.url = impl_->base + request.path;
    http.method = request.method == "GET" || request.method == "PUT" || request.method == "DELETE"
                      ? request.method
                      : "POST";
    http.limits = kApiAnswerLimits;
    http.limits.total = impl_->timeout;
    if (request.token) http.headers.push_back("Authorization: Bearer " + *request.token);
    if (request.idempotency_key)
        http.headers.push_back("Idempotency-Key: " + *request.idempotency_key);
    if (request.body) {
        http.body = dump_json(*request.body);
        http.headers.push_back("Content-Type: application/json");
    }
    auto answer = api_answer(http_request(http, impl_->share.get()));
    if (!answer) return std::unexpected(failure_sentence(answer.error(), http.limits.max_bytes));
    return std::move(*answer);
}

std::string server_base_url() {
    const char* env = std::getenv("TIDEMARK_API");
    if (env && is_valid_utf8(env)) return without_trailing_slashes(env);
    return without_trailing_slashes(TIDEMARK_DEFAULT_API);
}

std::expected<ServerApi, std::string> new_server_api() {
    return build_server_api(server_base_url());
}

std::string server_error_text(const nlohmann::json& body, std::string_view fallback) {
    if (body.is_object()) {
        auto it = body.find("error");
        if (it != body.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
    }
    return std::string(fallback);
}

}  // namespace tidemark
