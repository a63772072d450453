#include "online/calendar_http.hpp"

#include <curl/curl.h>

#include "base/json.hpp"
#include "online/calendar_url.hpp"
#include "online/curl_handles.hpp"

namespace tidemark {
namespace {

// Calendar addresses come from the build or the environment; an address
// that could carry a token in the clear is refused before anything is sent.
constexpr std::string_view kNotHttps = "Calendar addresses must use https.";

class CurlCalendarHttp final : public CalendarHttp {
  public:
    CurlCalendarHttp(CalendarEndpoints endpoints, std::chrono::milliseconds timeout)
        : endpoints_(std::move(endpoints)), timeout_(timeout) {}

    ApiReply token_post(const FormPairs& pairs) override {
        const std::string body = form_body(pairs);
        auto reply = perform(endpoints_.token_url,
                             {"Content-Type: application/x-www-form-urlencoded"}, &body);
        if (!reply && reply.error() != kNotHttps)
            return std::unexpected(endpoints_.token_unreachable);
        return reply;
    }

    ApiReply api_get(std::string_view access_token, std::string_view path,
                     const FormPairs& query) override {
        auto url = url_with_query(endpoints_.api_root + std::string(path), query);
        if (!url) return std::unexpected(url.error());
        std::vector<std::string> headers = endpoints_.api_headers;
        headers.push_back("Authorization: Bearer " + std::string(access_token));
        auto reply = perform(*url, headers, nullptr);
        if (!reply && reply.error() != kNotHttps)
            return std::unexpected(std::string(kCalendarUnreachable));
        return reply;
    }

  private:
    // A GET, or a POST of `body` when given. Fails with curl's own text,
    // which the callers replace with their sentence.
    ApiReply perform(const std::string& url, const std::vector<std::string>& header_lines,
                     const std::string* body) {
        if (!calendar_url_allowed(url)) return std::unexpected(std::string(kNotHttps));
        CurlEasy easy;
        if (!easy.handle) return std::unexpected("The HTTP client could not start a request.");
        CURL* h = easy.handle;
        std::string received;
        CurlHeaders headers;
        for (const std::string& line : header_lines) headers.add(line);
        headers.add("Expect:");
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_.count()));
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);
        if (body) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->c_str());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        }
        const CURLcode rc = curl_easy_perform(h);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        if (status <= 0 || status > UINT16_MAX) return std::unexpected(curl_easy_strerror(rc));
        ApiAnswer answer{static_cast<uint16_t>(status), nullptr};
        if (rc == CURLE_OK) {
            if (auto parsed = parse_json(received)) answer.body = std::move(*parsed);
        }
        return answer;
    }

    CalendarEndpoints endpoints_;
    std::chrono::milliseconds timeout_;
};

}  // namespace

std::expected<std::unique_ptr<CalendarHttp>, std::string> build_calendar_http(
    CalendarEndpoints endpoints, std::chrono::milliseconds timeout) {
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!ready) return std::unexpected("The calendar connection could not be set up.");
    return std::make_unique<CurlCalendarHttp>(std::move(endpoints), timeout);
}

}  // namespace tidemark
