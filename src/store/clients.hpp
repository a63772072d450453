// The JSON forms of clients and their jobs, and the stored form of a job list.
//
// Pure functions over the records of store/records.hpp; safe from any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "store/records.hpp"

namespace tidemark {

// Records of two texts from pairs of texts, in the same order: the first
// text of each pair as the record's first field, the second as its second.
template <typename Record>
std::vector<Record> collect_pairs(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::vector<Record> records;
    records.reserve(pairs.size());
    for (const auto& [first, second] : pairs) records.push_back(Record{first, second});
    return records;
}

// The stored form of a job list (`client.projects_json`): a compact JSON
// array of [id, title] arrays, in list order; "[]" when empty.
std::string write_json_pair_list(const std::vector<std::pair<std::string, std::string>>& pairs);
std::string write_projects_json(const std::vector<Project>& projects);

// The jobs in a stored `projects_json` text; an empty list when the text is
// not exactly a JSON array of arrays of two strings.
std::vector<Project> read_projects_json(std::string_view text);

// {"id","title"}.
void write_project(JsonWriter& out, const Project& project);
// The "projects" entry of the object being written: an array of projects.
void json_field_projects(JsonWriter& out, const std::vector<Project>& projects);
// {"id","name","remote","nonBillable","projects","fallbackIsGeneral"}.
void write_client(JsonWriter& out, const Client& client);

}  // namespace tidemark
