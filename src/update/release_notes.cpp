#include "update/release_notes.hpp"

#include "base/text.hpp"

namespace tidemark::update {

std::optional<std::string> clean_note_line(std::string_view line) {
    line = trim_white(line);
    while (!line.empty() && (line.front() == '-' || line.front() == '*')) line.remove_prefix(1);
    line = trim_white(line);
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '*' && i + 1 < line.size() && line[i + 1] == '*') {
            ++i;
            continue;
        }
        out += line[i];
    }
    if (out.empty() || out.front() == '#') return std::nullopt;
    return out;
}

std::vector<std::string> release_note_lines(std::string_view text) {
    std::vector<std::string> kept;
    while (!text.empty()) {
        const size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (auto cleaned = clean_note_line(line)) kept.push_back(std::move(*cleaned));
    }
    if (kept.size() == 1 && to_lower_full(kept.front()).starts_with("the latest ")) return {};
    return kept;
}

}  // namespace tidemark::update
