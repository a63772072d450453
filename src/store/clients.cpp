// Clients: local ones, the business's, and the non-billable pseudo-clients.
#include "store/clients.hpp"

#include "base/text.hpp"
#include "store/store.hpp"

namespace tidemark {

namespace {

// Every client read names these columns, read by position.
constexpr const char* kClientColumns =
    "id,name,remote_id,projects_json,fallback_is_general,org_id,non_billable";

DbResult<Client> read_client_row(const Statement& row) {
    FirstError take;
    Client client;
    client.remote_id = take(row.opt_text(2));
    const auto projects_json = take(row.opt_text(3));
    if (projects_json) client.projects = read_projects_json(*projects_json);
    client.id = take(row.integer(0));
    client.name = take(row.text(1));
    client.non_billable = take(row.opt_text(6));
    if (client.non_billable) {
        if (const auto kind = find_non_billable_kind(*client.non_billable)) {
            client.name = std::string(kind->label);
        }
    }
    client.org_id = take(row.opt_text(5));
    client.fallback_is_general = take(row.boolean(4));
    client.remote = client.remote_id.has_value();
    return take.result(std::move(client));
}

DbResult<int64_t> read_id(const Statement& row) { return row.integer(0); }

}  // namespace

std::optional<NonBillableKind> find_non_billable_kind(std::string_view key) {
    for (const NonBillableKind& kind : non_billable_kinds) {
        if (kind.key == key) return kind;
    }
    return std::nullopt;
}

std::string write_json_pair_list(const std::vector<std::pair<std::string, std::string>>& pairs) {
    JsonWriter out;
    out.begin_array();
    for (const auto& [first, second] : pairs)
        out.begin_array().value(first).value(second).end_array();
    out.end_array();
    return out.take();
}

std::string write_projects_json(const std::vector<Project>& projects) {
    std::vector<std::pair<std::string, std::string>> pairs;
    pairs.reserve(projects.size());
    for (const Project& project : projects) pairs.emplace_back(project.id, project.title);
    return write_json_pair_list(pairs);
}

std::vector<Project> read_projects_json(std::string_view text) {
    const auto json = parse_json(text);
    if (!json || !json->is_array()) return {};
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& entry : *json) {
        if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() ||
            !entry[1].is_string()) {
            return {};
        }
        pairs.emplace_back(entry[0].get<std::string>(), entry[1].get<std::string>());
    }
    return collect_pairs<Project>(pairs);
}

void write_project(JsonWriter& out, const Project& project) {
    out.begin_object().field("id", project.id).field("title", project.title).end_object();
}

void json_field_projects(JsonWriter& out, const std::vector<Project>& projects) {
    out.key("projects").begin_array();
    for (const Project& project : projects) write_project(out, project);
    out.end_array();
}

void write_client(JsonWriter& out, const Client& client) {
    out.begin_object()
        .field("id", client.id)
        .field("name", client.name)
        .field("remote", client.remote)
        .field("nonBillable", client.non_billable);
    json_field_projects(out, client.projects);
    out.field("fallbackIsGeneral", client.fallback_is_general).end_object();
}

DbResult<std::vector<Client>> Store::list_clients() {
    return db_.select_rows(std::string("SELECT ") + kClientColumns + " FROM client ORDER BY name",
                           read_client_row);
}

DbResult<Client> Store::add_client_named(std::string_view name) {
    const std::string trimmed(trim_white(name));
    if (trimmed.empty()) return std::unexpected(std::string("Type the client's name"));
    return transaction([&]() -> DbResult<Client> {
        // A name held already (ignoring ASCII case) inserts nothing: the
        // existing client is the answer.
        if (auto inserted = db_.execute("INSERT OR IGNORE INTO client (name) VALUES (?1)", trimmed);
            !inserted) {
            return std::unexpected(std::move(inserted.error()));
        }
        return db_.select_one(
            std::string("SELECT ") + kClientColumns + " FROM client WHERE name=?1", read_client_row,
            trimmed);
    });
}

DbResult<std::vector<std::string>> Store::upsert_server_clients(
    std::string_view org_id, const std::vector<ServerClient>& clients) {
    return transaction([&]() -> DbResult<std::vector<std::string>> {
        std::vector<std::string> clashing;
        for (const ServerClient& client : clients) {
            const std::string projects = write_projects_json(client.projects);
            auto found = db_.select_opt("SELECT id FROM client WHERE remote_id=?1 AND org_id=?2",
                                        read_id, client.id, org_id);
            if (!found) return std::unexpected(std::move(found.error()));
            if (!*found) {
                // A local client of the same name becomes the business's
                // client, carrying its history with it.
                found = db_.select_opt(
                    "SELECT id FROM client WHERE name=?1 AND remote_id IS NULL AND non_billable IS "
                    "NULL",
                    read_id, client.name);
                if (!found) return std::unexpected(std::move(found.error()));
            }
            // A name another client holds (another business's, a pseudo-client,
            // or one earlier in this list) is left out rather than failing
            // the whole list; the client that holds the name keeps it.
            auto taken = db_.select_opt("SELECT id FROM client WHERE name=?1 AND id IS NOT ?2",
                                        read_id, client.name, *found);
            if (!taken) return std::unexpected(std::move(taken.error()));
            if (*taken) {
                clashing.push_back(client.name);
                continue;
            }
            auto written =
                *found ? db_.execute(
                             "UPDATE client SET name=?2, remote_id=?3, projects_json=?4, "
                             "fallback_is_general=?5, org_id=?6 WHERE id=?1",
                             **found, client.name, client.id, projects, client.fallback_is_general,
                             org_id)
                       : db_.execute(
                             "INSERT INTO client (name,remote_id,projects_json,fallback_is_general,"
                             "org_id) VALUES (?1,?2,?3,?4,?5)",
                             client.name, client.id, projects, client.fallback_is_general, org_id);
            if (!written) return std::unexpected(std::move(written.error()));
        }
        return clashing;
    });
}

}  // namespace tidemark
