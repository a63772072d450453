// A transport that records every request and answers from a script, then
// with `otherwise`. Safe from several threads.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "online/api.hpp"

namespace tidemark {

class ScriptedTransport final : public ApiTransport {
  public:
    ApiReply send(const ApiRequest& request) override {
        std::lock_guard lock(mutex_);
        sent.push_back(request);
        if (replies.empty()) return otherwise;
        ApiReply reply = replies.front();
        replies.pop_front();
        return reply;
    }
    std::vector<ApiRequest> sent;
    std::deque<ApiReply> replies;
    ApiReply otherwise = ApiAnswer{200, nullptr};

  private:
    std::mutex mutex_;
};

inline ApiReply answer(uint16_t status, std::string_view body = "") {
    return ApiAnswer{status, body.empty() ? nlohmann::json() : nlohmann::json::parse(body)};
}

}  // namespace tidemark
