#include "commands/program_names.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "engine/engine.hpp"

namespace tidemark {
namespace {

// A name with a control character or a replacement character would show as
// garbage (or break the line it is shown on); such a name was read badly.
bool fit_to_show(std::string_view label) {
    if (label.empty()) return false;
    const std::u32string points = utf8_to_code_points(label);
    return std::ranges::none_of(points, [](char32_t c) {
        return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0xFFFD;
    });
}

}  // namespace

std::expected<ProgramTextMap, std::string> build_program_names(Engine& engine) {
    auto stored = engine.program_labels();
    if (!stored) return std::unexpected(std::move(stored.error()));
    ProgramTextMap names;
    add_shell_host_names(shell_host_process_names, names);
    for (auto& [program, label] : *stored) {
        if (fit_to_show(label)) names.insert_or_assign(std::move(program), std::move(label));
    }
    return names;
}

}  // namespace tidemark
