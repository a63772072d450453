#include "http/client.hpp"

#include <curl/curl.h>

#include <array>
#include <mutex>

#include "http/curl_handles.hpp"

namespace tidemark {
namespace {

// libcurl is set up once for the whole program, before any thread of ours
// could start a request.
bool curl_ready() {
    static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ok;
}

struct Body {
    std::string data;
    int64_t max_bytes = 0;
    bool too_large = false;
};

size_t collect(char* ptr, size_t size, size_t n, void* user) {
    auto* body = static_cast<Body*>(user);
    const size_t bytes = size * n;
    if (static_cast<int64_t>(body->data.size() + bytes) > body->max_bytes) {
        body->too_large = true;
        return 0;  // ends the transfer
    }
    body->data.append(ptr, bytes);
    return bytes;
}

bool has_header(const std::vector<std::string>& lines, std::string_view name) {
    for (const std::string& line : lines) {
        if (line.size() > name.size() && line[name.size()] == ':' &&
            curl_strnequal(line.c_str(), std::string(name).c_str(), name.size()))
            return true;
    }
    return false;
}

HttpFailure not_started(std::string detail) {
    return HttpFailure{HttpFailure::Kind::not_started, 0, std::move(detail)};
}

// The kind of failure a transfer that ended in `rc` was.
HttpFailure::Kind failure_kind(CURLcode rc) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return HttpFailure::Kind::could_not_connect;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpFailure::Kind::timed_out;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpFailure::Kind::too_large;
        default:
            return HttpFailure::Kind::other;
    }
}

void set_limits(CURL* h, const HttpLimits& limits) {
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    if (limits.connect.count() > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    if (limits.low_speed_bytes > 0) {
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(limits.low_speed_bytes));
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(limits.low_speed_time.count()));
    }
    // An announced length over the bound is refused before any of the body
    // is read; the write callback bounds the rest.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
}

// Which schemes may be used, redirects included, and whom to trust.
void set_transport(CURL* h, const HttpRequest& request) {
    if (!request.user_agent.empty())
        curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
    if (request.https_only) {
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    } else {
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    if (!request.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_file.c_str());
    if (request.follow_redirects) {
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    }
}

// The method, the body and the header lines; `headers` must outlive the
// transfer.
void set_method_and_body(CURL* h, const HttpRequest& request, CurlHeaders& headers) {
    for (const std::string& line : request.headers) headers.add(line);
    const std::string& m = request.method;
    const bool is_get = m == "GET", is_delete = m == "DELETE";
    if (m == "PUT" || is_delete) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, m.c_str());
    if (is_get && request.body) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "GET");
    if (request.body || (!is_get && !is_delete)) {
        // The body outlives the transfer: it is the request's own, or empty.
        const char* data = request.body ? request.body->c_str() : "";
        const size_t size = request.body ? request.body->size() : 0;
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, data);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
        // libcurl would label the body a form.
        if (!has_header(request.headers, "Content-Type")) headers.add("Content-Type:");
    }
    // libcurl would add "Expect: 100-continue" to larger bodies.
    headers.add("Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
}

}  // namespace

// Each request has its own easy handle, so several threads can send at once;
// libcurl calls the lock functions around every access to the shared data.
struct HttpShare::Impl {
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

HttpShare::HttpShare(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpShare::~HttpShare() = default;

std::unique_ptr<HttpShare> HttpShare::create() {
    if (!curl_ready()) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->share = curl_share_init();
    if (!impl->share) return nullptr;
    CURLSH* s = impl->share;
    const bool ok = curl_share_setopt(s, CURLSHOPT_LOCKFUNC, &Impl::lock) == CURLSHE_OK &&
                    curl_share_setopt(s, CURLSHOPT_UNLOCKFUNC, &Impl::unlock) == CURLSHE_OK &&
                    curl_share_setopt(s, CURLSHOPT_USERDATA, impl.get()) == CURLSHE_OK &&
                    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
                    curl_share_setopt(s, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
    if (!ok) return nullptr;
    return std::unique_ptr<HttpShare>(new HttpShare(std::move(impl)));
}

std::expected<HttpReply, HttpFailure> http_request(const HttpRequest& request, HttpShare* share) {
    if (!curl_ready()) return std::unexpected(not_started("The HTTP client could not start."));
    CurlEasy easy;
    if (!easy.handle)
        return std::unexpected(not_started("The HTTP client could not start a request."));
    CURL* h = easy.handle;
    std::array<char, CURL_ERROR_SIZE> error{};
    Body body;
    body.max_bytes = request.limits.max_bytes;
    CurlHeaders headers;
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    if (share) curl_easy_setopt(h, CURLOPT_SHARE, share->impl().share);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error.data());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    set_limits(h, request.limits);
    set_transport(h, request);
    set_method_and_body(h, request, headers);

    const CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // The write callback ends a body past its bound with an error of its own.
    if (rc == CURLE_OK) return HttpReply{status, std::move(body.data)};
    const HttpFailure::Kind kind = body.too_large ? HttpFailure::Kind::too_large : failure_kind(rc);
    std::string detail;
    if (kind != HttpFailure::Kind::too_large)
        detail = error[0] != '\0' ? std::string(error.data()) : std::string(curl_easy_strerror(rc));
    return std::unexpected(HttpFailure{kind, status, std::move(detail)});
}

bool http_client_ready() { return curl_ready(); }

std::string size_text(int64_t bytes) {
    if (bytes > 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace tidemark
