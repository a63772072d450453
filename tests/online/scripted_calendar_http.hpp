// A calendar transport that records every request and answers from a
// script of replies, first in first out; when the script runs out, 500.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "online/calendar_http.hpp"

namespace tidemark {

class ScriptedCalendarHttp final : public CalendarHttp {
  public:
    struct Sent {
        bool token = false;  // a token request, else an API GET
        FormPairs pairs;     // the form or the query
        std::string path;
        std::string access_token;
    };

    ApiReply token_post(const FormPairs& pairs) override {
        sent.push_back({true, pairs, "", ""});
        return next();
    }
    ApiReply api_get(std::string_view access_token, std::string_view path,
                     const FormPairs& query) override {
        sent.push_back({false, query, std::string(path), std::string(access_token)});
        return next();
    }

    std::deque<ApiReply> replies;
    std::vector<Sent> sent;
    // Runs just before the reply to the next request is given.
    std::function<void()> before_reply;

  private:
    ApiReply next() {
        if (before_reply) std::exchange(before_reply, nullptr)();
        if (replies.empty()) return ApiAnswer{500, nullptr};
        ApiReply r = std::move(replies.front());
        replies.pop_front();
        return r;
    }
};

inline ApiReply calendar_answer(uint16_t status, std::string_view body = "") {
    return ApiAnswer{status, body.empty() ? nlohmann::json() : nlohmann::json::parse(body)};
}

}  // namespace tidemark
