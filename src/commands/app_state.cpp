#include "commands/app_state.hpp"

#include <system_error>

#include "engine/engine.hpp"
#include "engine/engine_ticks.hpp"
#include "engine/state.hpp"
#include "online/api.hpp"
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
    if (!store) {
        return std::unexpected("Tidemark could not open its database: " + store.error());
    }
    auto excluded = read_excluded_programs(*store);
    if (!excluded) {
        return std::unexpected("Tidemark could not read its settings: " + excluded.error());
    }
    auto engine = std::make_shared<Engine>(
        std::move(*store), std::move(*excluded),
        TrackingValues{.sample_secs = 5, .idle_secs = 180, .gap_secs = 20, .chunk_secs = 300});
    engine->set_sign_in_required(options.require_sign_in);
    // Before anything else can use the database; no failure stops the start.
    run_one_time_repairs(*engine);

    auto state = std::make_unique<CommandState>();
    state->engine = std::move(engine);
    state->autostart = make_autostart(options.program);
    auto api = new_server_api();
    if (!api) return std::unexpected(api.error());
    state->api = std::make_shared<ServerApi>(std::move(*api));
    state->sso_cancel = std::make_shared<std::atomic<bool>>(false);
    state->browser = browser_opener_from_environment();
    return state;
}

}  // namespace tidemark
