#include "commands/app_state.hpp"

#include <system_error>

#include "online/api.hpp"

#include "engine/engine.hpp"
#include "platform/autostart.hpp"
#include "store/store.hpp"

namespace tidemark {

std::expected<std::unique_ptr<CommandState>, std::string> open_app_state(
    const AppOptions& options) {
    std::error_code ec;
    std::filesystem::create_directories(options.data_dir, ec);
    if (ec) {
        return std::unexpected("Tidemark could not create its data folder " +
                               options.data_dir.string() + ": " + ec.message());
    }
    auto store = open_store((options.data_dir / kDatabaseFile).string());
    if (!store) return std::unexpected(store.error());
    auto state = std::make_unique<CommandState>();
    state->engine = std::make_shared<Engine>(std::move(*store), std::vector<std::string>{},
                                             kProgramTracking);
    state->engine->set_sign_in_required(options.require_sign_in);
    state->autostart = make_autostart(options.program);
    auto api = new_server_api();
    if (!api) return std::unexpected(api.error());
    state->api = std::make_shared<ServerApi>(std::move(*api));
    return state;
}

}  // namespace tidemark
