#include "online/feedback.hpp"

#include <string>

namespace tidemark {

std::string_view platform_os_name() {
#if defined(_WIN32)
    return "Windows";
#elif defined(__APPLE__)
    return "macOS";
#else
    return "Linux";
#endif
}

nlohmann::json feedback_body(std::string_view org_id, std::string_view note,
                             std::string_view app_version) {
    return {{"appVersion", std::string(app_version)},
            {"note", std::string(note)},
            {"orgId", std::string(org_id)},
            {"os", std::string(platform_os_name())}};
}

}  // namespace tidemark
