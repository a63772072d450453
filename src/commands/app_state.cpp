#include "commands/app_state.hpp"

#include <system_error>

#include "platform/autostart.hpp"

namespace tidemark {

std::expected<std::unique_ptr<CommandState>, std::string> open_app_state(
    const AppOptions& options) {
    std::error_code ec;
    std::filesystem::create_directories(options.data_dir, ec);
    if (ec) {
        return std::unexpected("Tidemark could not create its data folder " +
                               options.data_dir.string() + ": " + ec.message());
    }
    auto state = std::make_unique<CommandState>();
    state->autostart = make_autostart(options.program);
    return state;
}

}  // namespace tidemark
