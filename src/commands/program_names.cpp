#include "commands/program_names.hpp"

#include "engine/engine.hpp"

namespace tidemark {

std::expected<ProgramTextMap, std::string> build_program_names(Engine& engine) {
    auto stored = engine.program_labels();
    if (!stored) return std::unexpected(std::move(stored.error()));
    ProgramTextMap names;
    add_shell_host_names(shell_host_process_names, names);
    for (auto& [program, label] : *stored) {
        if (usable_label(label)) names.insert_or_assign(std::move(program), std::move(label));
    }
    return names;
}

}  // namespace tidemark
