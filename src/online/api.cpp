#include "online/api.hpp"

#include <curl/curl.h>

#include <array>
#include <cstdlib>
#include <mutex>

#include "base/json.hpp"
#include "base/text.hpp"
#include "online/curl_handles.hpp"

#ifndef TIDEMARK_DEFAULT_API
#error "TIDEMARK_DEFAULT_API must name the built-in business server address"
#endif

namespace tidemark {
namespace {

bool curl_ready() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

std::string without_trailing_slashes(std::string_view base) {
    // "/" is a single byte that never occurs inside a multi-byte UTF-8
    // sequence, so trimming bytes never cuts a character.
    while (base.ends_with('/')) base.remove_suffix(1);
    return std::string(base);
}

}  // namespace

// Name look-ups and TLS sessions are shared between requests (each request
// has its own easy handle, so several threads can send at once); libcurl
// calls the lock functions around every access to the shared data.
struct ServerApi::Impl {
    std::string base;
    std::chrono::milliseconds timeout;
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    ~Impl() {
        if (share) curl_share_cleanup(share);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Impl*>(self)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Impl*>(self)->locks[data].unlock();
    }
};

ServerApi::ServerApi(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ServerApi::~ServerApi() = default;
ServerApi::ServerApi(ServerApi&&) noexcept = default;
ServerApi& ServerApi::operator=(ServerApi&&) noexcept = default;

const std::string& ServerApi::base() const { return impl_->base; }

std::expected<ServerApi, std::string> build_server_api(std::string_view base,
                                                       std::chrono::milliseconds timeout) {
    if (!curl_ready()) return std::unexpected("http client");
    auto impl = std::make_unique<ServerApi::Impl>();
    impl->base = without_trailing_slashes(base);
    impl->timeout = timeout;
    impl->share = curl_share_init();
    if (!impl->share) return std::unexpected("http client");
    bool ok =
        curl_share_setopt(impl->share, CURLSHOPT_LOCKFUNC, &ServerApi::Impl::lock) == CURLSHE_OK &&
        curl_share_setopt(impl->share, CURLSHOPT_UNLOCKFUNC, &ServerApi::Impl::unlock) ==
            CURLSHE_OK &&
        curl_share_setopt(impl->share, CURLSHOPT_USERDATA, impl.get()) == CURLSHE_OK &&
        curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
        curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
    if (!ok) return std::unexpected("http client");
    return ServerApi(std::move(impl));
}

ApiReply ServerApi::send(const ApiRequest& request) {
    CurlEasy easy;
    if (!easy.handle) return std::unexpected("The HTTP client could not start a request.");
    CURL* h = easy.handle;

    const std::string url = impl_->base + request.path;
    std::array<char, CURL_ERROR_SIZE> error{};
    std::string received;
    std::string body_text;
    CurlHeaders headers;

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_SHARE, impl_->share);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(impl_->timeout.count()));
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error.data());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);

    const std::string& m = request.method;
    const bool is_get = m == "GET", is_put = m == "PUT", is_delete = m == "DELETE";
    if (is_put) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PUT");
    if (is_delete) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELETE");
    if (is_get && request.body) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");

    if (request.token) headers.add("Authorization: Bearer " + *request.token);
    if (request.idempotency_key) headers.add("Idempotency-Key: " + *request.idempotency_key);
    if (request.body) {
        body_text = dump_json(*request.body);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body_text.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_text.size()));
        headers.add("Content-Type: application/json");
    } else if (!is_get && !is_delete) {
        // A POST or PUT without a body still says "Content-Length: 0", so no
        // server waits for a body; libcurl would label the empty body a form.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
        headers.add("Content-Type:");
    }
    // libcurl would add "Expect: 100-continue" to larger bodies.
    headers.add("Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);

    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status <= 0 || status > UINT16_MAX) {
        if (error[0] != '\0') return std::unexpected(std::string(error.data()));
        return std::unexpected(std::string(curl_easy_strerror(rc)));
    }
    ApiAnswer answer{static_cast<uint16_t>(status), nullptr};
    if (rc == CURLE_OK) {
        if (auto parsed = parse_json(received)) answer.body = std::move(*parsed);
    }
    return answer;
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
