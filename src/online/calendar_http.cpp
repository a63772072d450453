#include "online/calendar_http.hpp"

#include "http/client.hpp"
#include "online/calendar_url.hpp"
#include "online/http_answer.hpp"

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
        return perform(endpoints_.token_url, {"Content-Type: application/x-www-form-urlencoded"},
                       &body, endpoints_.token_unreachable);
    }

    ApiReply api_get(std::string_view access_token, std::string_view path,
                     const FormPairs& query) override {
        auto url = url_with_query(endpoints_.api_root + std::string(path), query);
        if (!url) return std::unexpected(url.error());
        std::vector<std::string> headers = endpoints_.api_headers;
        headers.push_back("Authorization: Bearer " + std::string(access_token));
        return perform(*url, std::move(headers), nullptr, kCalendarUnreachable);
    }

  private:
    // A GET, or a POST of `body` when given. A failure says `unreachable`,
    // unless the answer was too large to read.
    ApiReply perform(const std::string& url, std::vector<std::string> header_lines,
                     const std::string* body, std::string_view unreachable) {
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
        auto answer = api_answer(http_request(request));
        if (answer) return std::move(*answer);
        if (answer.error().kind == HttpFailure::Kind::too_large)
            return std::unexpected(
                too_large_sentence("Your calendar", kCalendarAnswerLimits.max_bytes));
        return std::unexpected(std::string(unreachable));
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
