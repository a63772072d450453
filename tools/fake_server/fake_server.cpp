#include "fake_server/fake_server.hpp"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/json.hpp"
#include "base/text.hpp"
#include "fake_server/calendar_routes.hpp"
#include "fake_server/generated_body.hpp"
#include "fake_server/sso_routes.hpp"

namespace tidemark {
namespace {

constexpr std::string_view kApp = "/api/v1/tidemark-app";

struct Org {
    std::string id;
    std::string name;
};

// The id of the second business holds characters that must be encoded in a query.
const std::vector<Org> kOrgs = {{"org-1", "Harbour & Co"}, {"org 2/b&c", "Second Business"}};

nlohmann::json orgs_json() {
    nlohmann::json orgs = nlohmann::json::array();
    for (const Org& o : kOrgs) orgs.push_back({{"id", o.id}, {"name", o.name}});
    return orgs;
}

nlohmann::json json_error(std::string_view sentence) { return {{"error", std::string(sentence)}}; }

// Names httplib adds to a request's headers itself.
bool is_pseudo_header(std::string_view name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
           name == "LOCAL_PORT";
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (ascii_iequal(n, name)) return v;
    return std::nullopt;
}

struct FakeServer::Impl {
    httplib::Server server;
    std::thread listener;
    std::string base;

    mutable std::mutex mu;
    std::condition_variable stopping_cv;
    bool stopping = false;
    std::map<std::string, std::deque<FakeReply>> scripts;
    std::vector<RecordedRequest> received;
    std::map<std::string, nlohmann::json> created_by_key;
    int next_client = 100;
    int next_token = 1;
    CalendarRoutes calendars;
    FakeSsoRoutes sso;
    std::shared_ptr<std::atomic<int64_t>> generated_sent =
        std::make_shared<std::atomic<int64_t>>(0);

    void handle(const httplib::Request& req, httplib::Response& res);
    std::optional<FakeReply> take_script(const std::string& path, const std::string& method);
    void reply_json(httplib::Response& res, int status, const nlohmann::json& body);
    void answer(const httplib::Request& req, const nlohmann::json& body, httplib::Response& res);
    void sleep_unless_stopping(int64_t ms);
};

void FakeServer::Impl::reply_json(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    if (!body.is_null()) res.set_content(dump_json(body), "application/json");
}

std::optional<FakeReply> FakeServer::Impl::take_script(const std::string& path,
                                                       const std::string& method) {
    std::lock_guard lock(mu);
    auto it = scripts.find(path);
    if (it == scripts.end()) return std::nullopt;
    for (auto r = it->second.begin(); r != it->second.end(); ++r) {
        if (r->method.empty() || r->method == method) {
            FakeReply out = std::move(*r);
            it->second.erase(r);
            return out;
        }
    }
    return std::nullopt;
}

void FakeServer::Impl::sleep_unless_stopping(int64_t ms) {
    std::unique_lock lock(mu);
    stopping_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
}

void FakeServer::Impl::handle(const httplib::Request& req, httplib::Response& res) {
    const std::string& path = req.path;
    if (path == "/_fake/script" && req.method == "POST") {
        auto spec = parse_json(req.body);
        if (!spec || !spec->is_object() || !spec->contains("path") || !(*spec)["path"].is_string())
            return reply_json(res, 400, json_error("A script needs a \"path\"."));
        FakeReply r;
        r.method = spec->value("method", std::string());
        r.status = spec->value("status", 200);
        r.delay_ms = spec->value("delayMs", int64_t{0});
        r.content_type = spec->value("contentType", std::string("application/json"));
        r.generated_bytes = spec->value("generatedBytes", int64_t{0});
        if (auto b = spec->find("body"); b != spec->end())
            r.body = b->is_string() ? b->get<std::string>() : dump_json(*b);
        {
            std::lock_guard lock(mu);
            scripts[(*spec)["path"].get<std::string>()].push_back(std::move(r));
        }
        return reply_json(res, 204, nullptr);
    }
    if (path == "/_fake/requests" && req.method == "GET") {
        nlohmann::json list = nlohmann::json::array();
        std::lock_guard lock(mu);
        for (const RecordedRequest& r : received) {
            nlohmann::json headers = nlohmann::json::array();
            for (const auto& [n, v] : r.headers) headers.push_back({n, v});
            list.push_back({{"method", r.method},
                            {"path", r.path},
                            {"query", r.query},
                            {"headers", headers},
                            {"body", r.body}});
        }
        return reply_json(res, 200, list);
    }

    if (path == "/_fake/sso")
        return answer(req, parse_json(req.body).value_or(nlohmann::json()), res);

    RecordedRequest rec{req.method, path, "", {}, req.body};
    if (auto q = req.target.find('?'); q != std::string::npos) rec.query = req.target.substr(q + 1);
    for (const auto& [n, v] : req.headers)
        if (!is_pseudo_header(n)) rec.headers.emplace_back(n, v);
    {
        std::lock_guard lock(mu);
        received.push_back(rec);
    }

    if (auto scripted = take_script(path, req.method)) {
        if (scripted->delay_ms > 0) sleep_unless_stopping(scripted->delay_ms);
        res.status = scripted->status;
        if (scripted->generated_bytes > 0)
            return send_generated(res, scripted->generated_bytes, scripted->content_type,
                                  generated_sent);
        if (!scripted->body.empty()) res.set_content(scripted->body, scripted->content_type);
        return;
    }
    if (calendars.handle(req, res)) return;
    nlohmann::json body;
    if (!req.body.empty()) body = parse_json(req.body).value_or(nlohmann::json());
    answer(req, body, res);
}

// The plausible replies of a working business server.
void FakeServer::Impl::answer(const httplib::Request& req, const nlohmann::json& body,
                              httplib::Response& res) {
    if (sso.answer(req, body, res, orgs_json())) return;
    const std::string& m = req.method;
    const std::string route = req.path.starts_with(kApp) ? req.path.substr(kApp.size()) : "";
    auto text_member = [&](const char* key) -> std::optional<std::string> {
        if (body.is_object() && body.contains(key) && body[key].is_string())
            return body[key].get<std::string>();
        return std::nullopt;
    };

    if (m == "POST" && route == "/auth/send-code") {
        if (!text_member("email"))
            return reply_json(res, 400, json_error("Type your email address."));
        return reply_json(res, 200, nlohmann::json::object());
    }
    if (m == "POST" && route == "/auth/verify") {
        if (!text_member("email") || !text_member("code"))
            return reply_json(res, 400, json_error("Type the code from the email."));
        std::lock_guard lock(mu);
        return reply_json(res, 200,
                          {{"token", "fake-token-" + std::to_string(next_token++)},
                           {"orgs", orgs_json()},
                           {"homeOrgId", kOrgs.front().id}});
    }

    const bool known_route =
        route == "/clients" || route == "/feedback" || route == "/days" || route == "/live";
    if (!known_route) return reply_json(res, 404, json_error("Not found."));
    if (!req.get_header_value("Authorization").starts_with("Bearer "))
        return reply_json(res, 401, json_error("Sign in first."));
    const std::string org_id =
        req.has_param("orgId") ? req.get_param_value("orgId") : text_member("orgId").value_or("");
    const bool known_org =
        std::any_of(kOrgs.begin(), kOrgs.end(), [&](const Org& o) { return o.id == org_id; });
    const std::string key = req.get_header_value("Idempotency-Key");

    if (route == "/clients" && m == "GET") {
        if (!known_org)
            return reply_json(res, 403, json_error("You are not part of that business."));
        return reply_json(res, 200,
                          {{"clients",
                            {{{"id", "cl-1"},
                              {"name", "Acme"},
                              {"projects", {{{"id", "p-1"}, {"title", "Website"}}}},
                              {"fallbackIsGeneral", false}},
                             {{"id", "cl-2"},
                              {"name", "Bluebird"},
                              {"projects", nlohmann::json::array()},
                              {"fallbackIsGeneral", true}}}}});
    }
    if (route == "/clients" && m == "POST") {
        auto name = text_member("name");
        if (!name || name->empty())
            return reply_json(res, 400, json_error("A client needs a name."));
        std::lock_guard lock(mu);
        auto [it, added] = created_by_key.try_emplace(key);
        if (added || key.empty())
            it->second = {{"id", "cl-" + std::to_string(next_client++)},
                          {"name", *name},
                          {"projects", nlohmann::json::array()},
                          {"fallbackIsGeneral", false}};
        return reply_json(res, 201, {{"client", it->second}});
    }
    if (route == "/feedback" && m == "POST") return reply_json(res, 200, {{"status", "ok"}});
    if (route == "/days" && m == "POST") {
        if (key.empty()) return reply_json(res, 400, json_error("An Idempotency-Key is required."));
        if (!text_member("date") || !body.contains("entries"))
            return reply_json(res, 400, json_error("That day could not be read."));
        return reply_json(res, 200, {{"ok", true}});
    }
    if (route == "/live" && (m == "PUT" || m == "DELETE")) return reply_json(res, 204, nullptr);
    return reply_json(res, 405, json_error("Method not allowed."));
}

FakeServer::FakeServer() : impl_(std::make_unique<Impl>()) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        impl_->handle(req, res);
    };
    impl_->server.Get(".*", handler);
    impl_->server.Post(".*", handler);
    impl_->server.Put(".*", handler);
    impl_->server.Delete(".*", handler);
    impl_->server.Patch(".*", handler);
    const int port = impl_->server.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("The fake server could not bind a port on 127.0.0.1.");
    impl_->base = "http://127.0.0.1:" + std::to_string(port);
    impl_->listener = std::thread([this] { impl_->server.listen_after_bind(); });
    // httplib's stop() does nothing until the accept loop runs; waiting here
    // means a server stopped right after it was built still stops.
    while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer() { stop(); }

void FakeServer::stop() {
    {
        std::lock_guard lock(impl_->mu);
        impl_->stopping = true;
    }
    impl_->stopping_cv.notify_all();
    impl_->server.stop();
    if (impl_->listener.joinable()) impl_->listener.join();
}

const std::string& FakeServer::base() const { return impl_->base; }

void FakeServer::script(std::string path, FakeReply reply) {
    std::lock_guard lock(impl_->mu);
    impl_->scripts[std::move(path)].push_back(std::move(reply));
}

int64_t FakeServer::generated_bytes_sent() const { return impl_->generated_sent->load(); }

std::vector<RecordedRequest> FakeServer::requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->received;
}

}  // namespace tidemark
