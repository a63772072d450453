// The store's client and activity records as the online flows read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tidemark {

struct Project {
    std::string id;
    std::string title;
};

struct Client {
    int64_t id = 0;
    std::string name;
    bool remote = false;
    std::optional<std::string> non_billable;
    std::vector<Project> projects;
    bool fallback_is_general = false;
    std::optional<std::string> remote_id;
    std::optional<std::string> org_id;
};

struct ActivitySample {
    int64_t id = 0;
    int64_t start = 0;
    int64_t end = 0;
    std::string program;
    std::string title;
    std::optional<std::string> path_or_url;
    bool is_private = false;
    std::optional<int64_t> client_id;
    bool confirmed = false;
    std::optional<std::string> project_id;
    std::optional<std::string> note;
    std::optional<std::string> activity_type;
};

}  // namespace tidemark
