// Readers of the business's clients and jobs as the server sends them.
// Lenient per element: an element of the wrong shape is skipped, never the
// whole answer. Pure functions, safe from any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "store/records.hpp"

namespace tidemark {

// {"id": text, "title": text}; nothing for any other shape.
std::optional<Project> read_project(const nlohmann::json& value);

// {"id": text, "name": text, "projects": [...], "fallbackIsGeneral": bool}:
// "id" and "name" are required; unreadable jobs are skipped, missing jobs
// are none, and a switch that is not a JSON boolean is false.
std::optional<ServerClient> read_server_client(const nlohmann::json& value);

// The elements of `list` that read as clients, in order; none when `list`
// is not a list.
std::vector<ServerClient> read_server_clients(const nlohmann::json& list);

// The client in the answer to a creation: the whole body, else its member "client".
std::optional<ServerClient> read_created_client(const nlohmann::json& body);

// The first client whose remote id is `remote_id`, byte for byte.
std::optional<Client> find_client_by_remote_id(const std::vector<Client>& clients,
                                               std::string_view remote_id);

}  // namespace tidemark
