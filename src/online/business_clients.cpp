#include "online/business_clients.hpp"

#include "base/text.hpp"
#include "online/feedback.hpp"
#include "online/server_clients.hpp"
#include "online/url.hpp"

namespace tidemark {
namespace {

constexpr size_t kMaxClientNameChars = 200;
constexpr size_t kMaxNoteChars = 2000;

// Deletes the session token after a 401 and answers `sentence`, or the
// database's error when the delete failed.
std::string signed_out(OnlineEngine& engine, std::string_view sentence) {
    if (auto cleared = engine.clear_session_token(); !cleared) return cleared.error();
    return std::string(sentence);
}

}  // namespace

std::expected<void, std::string> refresh_clients(OnlineEngine& engine, ApiTransport& api) {
    auto session = engine.session();
    if (!session) return std::unexpected(session.error());
    if (!*session) return {};
    ApiRequest request;
    request.path = clients_path((*session)->org_id);
    request.token = (*session)->token;
    request.method = "GET";
    auto reply = api.send(request);
    if (!reply) return std::unexpected(reply.error());
    if (reply->status == 200) {
        nlohmann::json list;
        if (reply->body.is_object() && reply->body.contains("clients"))
            list = reply->body["clients"];
        return engine.save_server_clients((*session)->org_id, read_server_clients(list));
    }
    if (reply->status == 401) return std::unexpected(signed_out(engine, "Please sign in again."));
    return std::unexpected(
        server_error_text(reply->body, "Could not get your business's clients just now."));
}

std::expected<Client, std::string> create_server_client(OnlineEngine& engine, ApiTransport& api,
                                                        std::string_view idempotency_key,
                                                        std::string_view name) {
    const std::string_view trimmed = trim_white(name);
    if (trimmed.empty()) return std::unexpected("Type the client's name first.");
    if (count_code_points(trimmed) > kMaxClientNameChars)
        return std::unexpected("That name is too long. Please keep it under 200 characters.");
    auto session = engine.session();
    if (!session) return std::unexpected(session.error());
    if (!*session) return engine.add_client(trimmed);

    const std::string org_id = (*session)->org_id;
    ApiRequest request;
    request.path = app_path("/clients");
    request.token = (*session)->token;
    request.idempotency_key = std::string(idempotency_key);
    request.body = nlohmann::json{{"name", std::string(trimmed)}, {"orgId", org_id}};
    auto reply = api.send(request);
    if (!reply)
        return std::unexpected(
            "Could not reach Marrowfen. Check your connection and press Create again.");
    const uint16_t status = reply->status;
    if (status == 200 || status == 201) {
        auto created = read_created_client(reply->body);
        if (!created)
            return std::unexpected(
                "Marrowfen did not send the new client back. Check the list and try again.");
        if (auto saved = engine.save_server_client(org_id, *created); !saved)
            return std::unexpected(saved.error());
        auto clients = engine.clients();
        if (!clients) return std::unexpected(clients.error());
        if (auto found = find_client_by_remote_id(*clients, created->id)) return std::move(*found);
        return std::unexpected("The new client could not be found. Check the list.");
    }
    if (status == 401)
        return std::unexpected(
            signed_out(engine, "Please sign in again (Business tab), then add the client."));
    if (status == 404)
        return std::unexpected(
            "Adding a client from here is not available yet. Add it in Marrowfen and it will "
            "appear here.");
    if (status == 429 || (status >= 500 && status <= 599))
        return std::unexpected("Marrowfen is busy right now. Press Create again in a minute.");
    return std::unexpected(server_error_text(reply->body, "Could not add that client."));
}

std::expected<void, std::string> post_feedback(OnlineEngine& engine, ApiTransport& api,
                                               std::string_view idempotency_key,
                                               std::string_view note,
                                               std::string_view app_version) {
    const std::string_view trimmed = trim_white(note);
    if (trimmed.empty()) return std::unexpected("Write a few words first.");
    if (count_code_points(trimmed) > kMaxNoteChars)
        return std::unexpected("That is a bit long. Please keep it under 2000 characters.");
    auto session = engine.session();
    if (!session) return std::unexpected(session.error());
    if (!*session)
        return std::unexpected(
            "Connect to your business first (Business tab), then send your note.");

    ApiRequest request;
    request.path = app_path("/feedback");
    request.token = (*session)->token;
    request.idempotency_key = std::string(idempotency_key);
    request.body = feedback_body((*session)->org_id, trimmed, app_version);
    auto reply = api.send(request);
    if (!reply)
        return std::unexpected(
            "Could not reach Marrowfen. Check your connection and press Send again.");
    const uint16_t status = reply->status;
    if (status >= 200 && status <= 299) {
        const nlohmann::json& body = reply->body;
        if (body.is_object() && body.contains("status") &&
            (body["status"] == "error" || body["status"] == "unconfigured"))
            return std::unexpected(
                "Feedback is not switched on yet. Please tell the Marrowfen team directly.");
        return {};
    }
    if (status == 401)
        return std::unexpected(
            signed_out(engine, "Please sign in again (Business tab), then send your note."));
    if (status == 404) return std::unexpected("Feedback is not available yet. It is coming soon.");
    if (status == 429 || status >= 500)
        return std::unexpected("Marrowfen is busy right now. Press Send again in a minute.");
    return std::unexpected(server_error_text(reply->body, "Could not send your note."));
}

}  // namespace tidemark
