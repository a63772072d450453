// The body of a feedback note for the business server. Pure, safe from any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace tidemark {

// The operating system this build of the program runs on: "Windows",
// "macOS" or "Linux".
std::string_view platform_os_name();

// {"appVersion", "note", "orgId", "os"}: the note as given (callers trim and
// check it), the program's version and the platform it runs on.
nlohmann::json feedback_body(std::string_view org_id, std::string_view note,
                             std::string_view app_version);

}  // namespace tidemark
