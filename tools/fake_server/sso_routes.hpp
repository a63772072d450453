// The fake business server's company sign-on: the look-up, a start page that
// plays the business's identity provider, and the code exchange.
//
// - POST /api/v1/auth/sso/discover {"email"}: addresses at "sso.example" use
//   company sign-on, those at "only-sso.example" use nothing else; the label
//   is "Harbour Sign-On". Any other address gets {"sso": false}.
// - GET /api/v1/auth/sso/start?email&app&challenge&return: the provider
//   signs the user in at once and sends the browser (302) back to `return`,
//   which must be an http address on 127.0.0.1, with a fresh one-use code.
// - POST /api/v1/tidemark-app/auth/sso/exchange {"code", "verifier"}: 401
//   for an unknown or used code, 400 when the verifier's S256 challenge is
//   not the one the start page was given, else a sign-in {"token", "orgs",
//   "homeOrgId", "email"} for the address the start page was given.
// - POST /_fake/sso {"error": text}, {"challenge": text} or {"account":
//   text}: the next start sends the browser back with that error instead of
//   a code, remembers that challenge in place of the one it is given (so the
//   exchange fails), or signs in that account whatever address it is given
//   (as when someone else completes the sign-in with their own account).
//
// Safe from any thread.
#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace tidemark {

class FakeSsoRoutes {
  public:
    // Answers `req` when it is one of the routes above; false when it is not.
    bool answer(const httplib::Request& req, const nlohmann::json& body, httplib::Response& res,
                const nlohmann::json& orgs);

  private:
    struct Grant {
        std::string challenge;
        std::string email;
    };
    std::mutex mu_;
    std::map<std::string, Grant> grants_;
    std::optional<std::string> next_error_;
    std::optional<std::string> next_challenge_;
    std::optional<std::string> next_account_;
    int next_code_ = 1;
    int next_token_ = 1;
};

}  // namespace tidemark
