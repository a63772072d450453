#include "online/server_clients.hpp"

namespace tidemark {
namespace {

std::optional<std::string> text_member(const nlohmann::json& value, const char* key) {
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::optional<Project> read_project(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    auto id = text_member(value, "id");
    auto title = text_member(value, "title");
    if (!id || !title) return std::nullopt;
    return Project{std::move(*id), std::move(*title)};
}

std::optional<ServerClient> read_server_client(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    auto id = text_member(value, "id");
    auto name = text_member(value, "name");
    if (!id || !name) return std::nullopt;
    ServerClient client{std::move(*id), std::move(*name), {}, false};
    if (auto projects = value.find("projects"); projects != value.end() && projects->is_array()) {
        for (const auto& item : *projects)
            if (auto project = read_project(item)) client.projects.push_back(std::move(*project));
    }
    if (auto flag = value.find("fallbackIsGeneral"); flag != value.end() && flag->is_boolean())
        client.fallback_is_general = flag->get<bool>();
    return client;
}

std::vector<ServerClient> read_server_clients(const nlohmann::json& list) {
    std::vector<ServerClient> out;
    if (!list.is_array()) return out;
    for (const auto& item : list)
        if (auto client = read_server_client(item)) out.push_back(std::move(*client));
    return out;
}

std::optional<ServerClient> read_created_client(const nlohmann::json& body) {
    if (auto whole = read_server_client(body)) return whole;
    if (!body.is_object()) return std::nullopt;
    auto inner = body.find("client");
    if (inner == body.end()) return std::nullopt;
    return read_server_client(*inner);
}

std::optional<Client> find_client_by_remote_id(const std::vector<Client>& clients,
                                               std::string_view remote_id) {
    for (const Client& c : clients)
        if (c.remote_id && *c.remote_id == remote_id) return c;
    return std::nullopt;
}

}  // namespace tidemark
