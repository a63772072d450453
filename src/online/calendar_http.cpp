#include "online/calendar_http.hpp"

#include "base/json.hpp"
#include "http/client.hpp"
#include "online/calendar_url.hpp"

namespace tidemark {
namespace {

// Calendar addresses come from the build or the environment; an address
// that could carry a token in the clear is refused before anything is sent.
constexpr std::string_view kNotHttps = "Calendar addresses must use https.";

class CalendarClient final : public CalendarHttp {
  public:
    CalendarClient(CalendarEndpoints endpoints, std::chrono::milliseconds timeout)
        : endpoints_(std::move(endpoints)), timeout_(timeout) {}

    ApiReply token_post(const FormPairs& pairs) override {
        const std::string body = form_body(pairs);
        auto reply = perform(endpoints_.token_url,
                             {"Content-Type: application/x-www-form-urlencoded"}, &body);
        if (!reply && !passes_through(reply.error()))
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
        if (!reply && !passes_through(reply.error()))
            return std::unexpected(std::string(kCalendarUnreachable));
        return reply;
    }

  private:
    // A GET, or a POST of `body` when given. Fails with the HTTP client's
    // own text, which the callers replace with their sentence, except for
    // the two failures that are no matter of the connection.
    ApiReply perform(const std::string& url, std::vector<std::string> header_lines,
                     const std::string* body) {
        if (!calendar_url_allowed(url)) return std::unexpected(std::string(kNotHttps));
        HttpRequest request;
        request.url = url;
        request.headers = std::move(header_lines);
        request.limits = kCalendarAnswerLimits;
        request.limits.total = timeout_;
        if (body) {
            request.method = "POST";
            request.body = *body;
        }
        auto reply = http_request(request);
        if (!reply) {
            const HttpFailure& failed = reply.error();
            if (failed.too_large) return std::unexpected(too_large_text());
            if (failed.status <= 0 || failed.status > UINT16_MAX)
                return std::unexpected(failed.text);
            return ApiAnswer{static_cast<uint16_t>(failed.status), nullptr};
        }
        if (reply->status <= 0 || reply->status > UINT16_MAX)
            return std::unexpected("The calendar's answer could not be read.");
        ApiAnswer answer{static_cast<uint16_t>(reply->status), nullptr};
        if (auto parsed = parse_json(reply->body)) answer.body = std::move(*parsed);
        return answer;
    }

    static std::string too_large_text() {
        return "Your calendar sent an answer larger than " +
               size_text(kCalendarAnswerLimits.max_bytes) +
               ", so Tidemark stopped reading it. Try again later.";
    }

    bool passes_through(const std::string& error) const {
        return error == kNotHttps || error == too_large_text();
    }

    CalendarEndpoints endpoints_;
    std::chrono::milliseconds timeout_;
};

}  // namespace

std::expected<std::unique_ptr<CalendarHttp>, std::string> build_calendar_http(
    CalendarEndpoints endpoints, std::chrono::milliseconds timeout) {
    if (!http_client_ready())
        return std::unexpected("The calendar connection could not be set up.");
    return std::make_unique<CalendarClient>(std::move(endpoints), timeout);
}

}  // namespace tidemark
